/*
 * Answers each connection once with a fixed page, keeping its unread bytes and answered mark as
 * properties of the socket, so they go when it is deleted.
 */
#include "fakes/fake_web_server.h"

#include <QTcpSocket>

namespace velmo::test {

FakeWebServer::FakeWebServer(QByteArray body, QObject *parent)
    : QTcpServer(parent), m_body(std::move(body))
{
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = nextPendingConnection()) {
            connect(socket, &QIODevice::readyRead, this, [this, socket] { onReadyRead(socket); });
            connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

void FakeWebServer::onReadyRead(QTcpSocket *socket)
{
    // Bytes after the answer, such as a late POST body, are drained so they cannot trigger a
    // second one.
    if (socket->property("velmoAnswered").toBool()) {
        socket->readAll();
        return;
    }
    const QByteArray data = socket->property("velmoBuffer").toByteArray() + socket->readAll();
    socket->setProperty("velmoBuffer", data);
    const bool request = data.startsWith("GET ") || data.startsWith("POST ") ||
                         data.startsWith("PUT ") || data.startsWith("HEAD ");
    // "GET / HTTP/1.1\r\n" still waits for its blank line; "DELETE / HTTP/1.1\r\n", not in the
    // list, is answered at once.
    if (request ? !data.contains("\r\n\r\n") : !data.contains('\n'))
        return;
    socket->setProperty("velmoAnswered", true);
    ++m_answered;
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                  QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body);
    // Closes only after the queued answer is written out.
    socket->disconnectFromHost();
}

} // namespace velmo::test
