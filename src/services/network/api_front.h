#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <functional>
#include <memory>

class QTcpSocket;

namespace velmo {

class KioskServer;
class SniffingTcpServer;

// One HTTP request as the API's routes see it: its parts copied off the
// parser (which goes on with the connection's next request), so that a
// worker thread can read them. The same reading functions as
// QHttpServerRequest.
class ApiRequest
{
public:
    using Method = QHttpServerRequest::Method;
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    ApiRequest() = default;
    // `secure`: the request came over TLS.
    explicit ApiRequest(const QHttpServerRequest &request, bool secure = false);
    ApiRequest(Method method, QUrl url, Headers headers = {}, QByteArray body = {},
               bool secure = false);

    Method method() const { return m_method; }
    QUrl url() const { return m_url; }
    QUrlQuery query() const { return QUrlQuery(m_url); }
    const Headers &headers() const { return m_headers; }
    QByteArray body() const { return m_body; }
    QHostAddress remoteAddress() const { return m_remoteAddress; }
    // Whether the request came over TLS (its connection is a QSslSocket).
    bool isSecure() const { return m_secure; }
    // The token of an "Authorization: Bearer <token>" header; empty
    // without one.
    QString bearerToken() const;

    // The value of a header, its name compared without case; empty when
    // absent.
    QByteArray value(const QByteArray &name) const;
    // "Connection: close" among the Connection header's tokens.
    bool asksToClose() const;

private:
    Method m_method = Method::Unknown;
    QUrl m_url;
    Headers m_headers;
    QByteArray m_body;
    QHostAddress m_remoteAddress;
    bool m_secure = false;
};

// An answer before it is written: status, body and its type.
struct ApiAnswer
{
    QHttpServerResponder::StatusCode status = QHttpServerResponder::StatusCode::Ok;
    QByteArray body;
    QByteArray contentType = QByteArrayLiteral("application/json");
    // Headers besides Content-Type (Retry-After, say).
    QList<QPair<QByteArray, QByteArray>> headers = {};
    // "Access-Control-Allow-Origin: *": only the public menu's answers may
    // be read by a web page of any origin.
    bool anyOrigin = false;
};

// The kiosk's HTTP server on its own thread (KioskServer starts it there):
// the listener, the connections, the parsing of requests, the change
// requests it holds, and the order of the answers. Every request but the
// change route's is handed to a worker thread, where KioskServer's routes
// answer it; the answer comes back here and is written when every earlier
// request of its connection has been answered (HTTP/1.1 answers in the
// order of the requests). Two pools of workers: one for the slow reports
// (the period figures, order ranges), kept small so that they never take
// every worker, and one for the rest, so that a quick request never waits
// behind a report.
//
// Lives and dies on the server thread; KioskServer reaches it only through
// queued or blocking calls.
class ApiFront : public QAbstractHttpServer
{
    Q_OBJECT

public:
    static constexpr int kQuickWorkers = 4;
    static constexpr int kSlowWorkers = 2;

    explicit ApiFront(KioskServer &server);
    ~ApiFront() override;

    // Binds and serves from then on; on failure tries again every
    // KioskServer::listenRetryMs() until it listens. Returns whether it
    // listens now.
    bool start(const QHostAddress &address, quint16 port);

    // Change requests held now.
    int heldCount() const { return m_heldCount; }

    // Runs a task on a worker of the quick pool; from any thread.
    void runQuick(std::function<void()> task) { m_quick.start(std::move(task)); }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Slot;
    class Exchange;

    bool _listen();
    Exchange *_exchangeOf(QTcpSocket *socket);
    void _deliver(quint64 exchangeId, quint64 slotId, ApiAnswer answer);
    void _releaseHeld(Exchange *exchange);
    void _ordersChanged(const QString &key);
    void _flush(Exchange *exchange);
    void _heldEnded();

    KioskServer &m_server;
    SniffingTcpServer *m_listener = nullptr;
    QHostAddress m_address;
    quint16 m_port = 0;
    QTimer m_retry;
    bool m_failureSaid = false;
    QHash<quint64, QPointer<Exchange>> m_exchanges;
    quint64 m_nextExchangeId = 0;
    quint64 m_nextSlotId = 0;
    int m_heldCount = 0;
    QString m_changesKey;
    // Destroyed first: the workers end before anything they post to.
    QThreadPool m_quick;
    QThreadPool m_slow;
};

} // namespace velmo
