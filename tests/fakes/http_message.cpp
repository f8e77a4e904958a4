/*
 * Turns the raw head of a request into its method, path and headers, and builds complete JSON
 * answers as bytes, so that a fake server can work straight on a socket.
 */
#include "fakes/http_message.h"

#include <QList>

namespace velmo::test {

qsizetype RequestHead::contentLength() const
{
    // Text that is not a number converts to 0, so such a request counts as having no body.
    return headers.value("content-length", "0").toLongLong();
}

RequestHead parseRequestHead(const QByteArray &head)
{
    RequestHead parsed;
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    parsed.method = first.value(0);
    // "/api/orders?status=ready" becomes "/api/orders". value() gives an empty array past the end,
    // so an empty request line yields empty fields.
    parsed.path = first.value(1).split('?').value(0);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        // Lines without a name are skipped; of a repeated header the last value stays.
        if (colon > 0)
            parsed.headers.insert(lines.at(i).left(colon).trimmed().toLower(),
                                  lines.at(i).mid(colon + 1).trimmed());
    }
    return parsed;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 422:
        return "Unprocessable Entity";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

QByteArray jsonAnswer(int status, const QByteArray &body, bool close)
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) +
           "\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) +
           (close ? "\r\nConnection: close" : "\r\nConnection: keep-alive") + "\r\n\r\n" + body;
}

} // namespace velmo::test
