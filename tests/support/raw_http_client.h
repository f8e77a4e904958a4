#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QSslCertificate>
#include <memory>
#include <optional>

class QTcpSocket;

namespace velmo::test {

// One answer read off the wire: status, headers (names in lower case) and
// a body of its Content-Length.
struct HttpAnswer
{
    int status = 0;
    QMap<QByteArray, QByteArray> headers;
    QByteArray body;
};

// Takes the first whole answer (one with a Content-Length) off the front of
// `received`; none while it is not all there.
std::optional<HttpAnswer> takeHttpAnswer(QByteArray &received);

// A client of the kiosk's port on loopback that writes exact request bytes
// and reads the exact answers back, in the clear or over TLS pinned to the
// kiosk's certificate (tls_client.h). Waits run the event loop the server
// may share: tests only.
class RawHttpClient
{
public:
    // A plain client when `pinned` is null, else a TLS one pinned to it.
    explicit RawHttpClient(const QSslCertificate &pinned = QSslCertificate());
    ~RawHttpClient();

    // Connected (and, over TLS, through the handshake) within 5 s, to
    // 127.0.0.1:port; from `from` when given (another loopback address:
    // another peer). False at once when the handshake fails.
    bool connectTo(quint16 port, const QHostAddress &from = {});
    void send(const QByteArray &bytes);
    // The next whole answer, or none within the time.
    std::optional<HttpAnswer> answer(int timeoutMs = 5000);
    // Everything received and not taken by answer().
    const QByteArray &received() const { return m_received; }
    bool waitClosed(int timeoutMs = 5000);
    bool isOpen() const;
    QTcpSocket &socket() { return *m_socket; }

private:
    std::unique_ptr<QTcpSocket> m_socket;
    QByteArray m_received;
};

} // namespace velmo::test
