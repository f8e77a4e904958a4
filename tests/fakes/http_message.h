#pragma once

#include <QByteArray>
#include <QHash>

namespace velmo::test {

// The head of a request (the lines before the blank one): its method, its
// path without the query, as sent, and its headers, names in lower case.
struct RequestHead
{
    QByteArray method;
    QByteArray path;
    QHash<QByteArray, QByteArray> headers;

    // Content-Length, 0 without one.
    qsizetype contentLength() const;
};
RequestHead parseRequestHead(const QByteArray &head);

// The reason phrase of a status the fakes answer with ("Status" for others).
QByteArray reasonPhrase(int status);

// A whole HTTP/1.1 answer with a JSON body: status line, content type and
// length, and whether the connection closes after it or is kept alive.
QByteArray jsonAnswer(int status, const QByteArray &body, bool close);

} // namespace velmo::test
