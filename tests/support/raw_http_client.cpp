/*
 * Exchanges exact HTTP bytes with a server over one socket, plain or TLS. Whatever arrives is
 * appended to one buffer by the readyRead handler, and takeHttpAnswer() cuts whole answers off the
 * front of it, so answers that arrive together come out one by one, in order. The waits keep the
 * event loop turning, without which the handler would not run and the buffer would not grow.
 */
#include "support/raw_http_client.h"

#include "support/tls_client.h"

#include <QList>
#include <QSslSocket>
#include <QTest>

namespace velmo::test {

std::optional<HttpAnswer> takeHttpAnswer(QByteArray &received)
{
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (end < 0)
        return std::nullopt;
    HttpAnswer answer;
    const QList<QByteArray> lines = received.left(end).split('\n');
    answer.status = lines.value(0).split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        answer.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    // A missing length becomes -1 and counts as "not whole yet": the bytes stay in `received`, as
    // they do while the body is short.
    const qsizetype length = answer.headers.value("content-length", "-1").toLongLong();
    if (length < 0 || received.size() < end + 4 + length)
        return std::nullopt;
    answer.body = received.mid(end + 4, length);
    // With the blank line found at 40 and a length of 5, the body is bytes 44 to 48 and 49 bytes
    // go; a following answer then starts at 0.
    received.remove(0, end + 4 + length);
    return answer;
}

RawHttpClient::RawHttpClient(const QSslCertificate &pinned)
{
    if (!pinned.isNull()) {
        auto secure = std::make_unique<QSslSocket>();
        pinSocket(*secure, pinned);
        m_socket = std::move(secure);
    } else {
        m_socket = std::make_unique<QTcpSocket>();
    }
    QObject::connect(m_socket.get(), &QTcpSocket::readyRead,
                     [this] { m_received += m_socket->readAll(); });
}

RawHttpClient::~RawHttpClient() = default;

bool RawHttpClient::connectTo(quint16 port, const QHostAddress &from)
{
    if (!from.isNull() && !m_socket->bind(from, 0))
        return false;
    // Ends on success or on disconnection, so a refused handshake does not use up the 5 s;
    // isEncrypted() then tells the two apart.
    if (auto *secure = qobject_cast<QSslSocket *>(m_socket.get())) {
        secure->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        (void)QTest::qWaitFor(
            [secure] {
                return secure->isEncrypted() ||
                       secure->state() == QAbstractSocket::UnconnectedState;
            },
            5000);
        return secure->isEncrypted();
    }
    m_socket->connectToHost(QHostAddress::LocalHost, port);
    return QTest::qWaitFor([this] { return isOpen(); }, 5000);
}

void RawHttpClient::send(const QByteArray &bytes)
{
    m_socket->write(bytes);
}

std::optional<HttpAnswer> RawHttpClient::answer(int timeoutMs)
{
    std::optional<HttpAnswer> parsed;
    const bool came = QTest::qWaitFor(
        [&] { return (parsed = takeHttpAnswer(m_received)).has_value(); }, timeoutMs);
    return came ? parsed : std::nullopt;
}

bool RawHttpClient::waitClosed(int timeoutMs)
{
    return QTest::qWaitFor(
        [this] { return m_socket->state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
}

bool RawHttpClient::isOpen() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

} // namespace velmo::test
