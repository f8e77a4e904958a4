#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QHttpServerResponder>
#include <QString>
#include <optional>
#include <utility>

class QHttpServerRequest;
class QTcpSocket;

namespace velmo {

class DatabaseService;
class SniffingTcpServer;

// The kiosk's HTTP API on port 8080: the kitchen display, the restaurant
// dashboard and the admin station read and change the kiosk's data through
// it. Plain HTTP, JSON bodies, no sign-in; every answer carries
// "Content-Type: application/json" and "Access-Control-Allow-Origin: *".
//
// GET /api/orders?from&to (ISO-8601 local times, either optional) lists
// every order created in [from, to), newest first, without the list's
// limit; GET /api/statistics?period=today|week|month answers the dashboard's
// figures over all orders of the period. A time or period that cannot be
// read → 400 with an error object.
//
// Routes: GET /api/categories, /api/products[?categoryId], /api/orders
// [?status | ?from&to], /api/promotions, /api/barcode?code, /api/statistics
// [?period]; POST /api/orders, /api/products, /api/categories,
// /api/promotions, /api/promotions/usage; PUT /api/orders/<id>/status. Other methods → 405
// "Method not allowed"; other paths → 404 "Not found"; a failure while
// handling (bad JSON, a missing or mistyped key, an unknown status name, a
// database error) → 500 with the failure's text. POST and PUT bodies must
// be sent as application/json (else 415): a web page on another origin
// cannot send that without a preflight, which the 405 refuses.
//
// The same port answers the peer discovery line with "VELMO_APP:KIOSK:" and
// the device name (SniffingTcpServer). Requests are handled one after the
// other on the event loop, each as it completes; connections are kept open
// between requests unless the client sends "Connection: close" (or speaks
// HTTP/1.0 without keep-alive).
class KioskServer : public QAbstractHttpServer
{
    Q_OBJECT

public:
    static constexpr quint16 kPort = 8080;

    // The process-wide server on DatabaseService::instance(), created on
    // first use; not listening until startServer().
    static KioskServer &instance();

    // A server on a database of its own (tests).
    explicit KioskServer(DatabaseService &database, QObject *parent = nullptr);
    ~KioskServer() override;

    // Binds all IPv4 addresses on port 8080 (VELMO_KIOSK_LISTEN,
    // "address:port", replaces both, for tests and benchmarks) and serves
    // from then on, printing "Kiosk server started on port <port>"; on
    // failure prints "Failed to start server: <error>" and stays without a
    // listener. Returns whether it listens. A second call does nothing.
    bool startServer();
    bool startServer(const QHostAddress &address, quint16 port);

    bool isListening() const;
    // The bound port (the one chosen when port 0 was asked for); 0 when not
    // listening.
    quint16 serverPort() const;

    // The name the discovery line is answered with: the setting
    // "device/name", else the device id given here (DEVICE_ID at start).
    QString deviceName() const;
    void setDeviceId(const QString &deviceId) { m_deviceId = deviceId; }

    // Limits of the listener; set them before startServer().
    int idleTimeoutMs() const { return m_idleTimeoutMs; }
    void setIdleTimeoutMs(int timeoutMs) { m_idleTimeoutMs = timeoutMs; }

    static constexpr qint64 kMaxBodyBytes = 1024 * 1024;

    // An answer before it is written: status and JSON body.
    struct Answer
    {
        QHttpServerResponder::StatusCode status = QHttpServerResponder::StatusCode::Ok;
        QByteArray body;
    };

    // The start of a dashboard period at `now`: "today" today at 00:00,
    // "week" Monday of this week at 00:00, "month" the 1st at 00:00; none for
    // any other name. The period holds the orders created strictly after it.
    static std::optional<QDateTime> periodStart(const QString &period, const QDateTime &now);

    // {"error": message}, the message escaped as JSON requires.
    static QByteArray errorBody(const QString &message);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    Answer _handleRequest(const QHttpServerRequest &request);
    Answer _handleGet(const QHttpServerRequest &request);
    Answer _handlePost(const QHttpServerRequest &request);
    Answer _handlePut(const QHttpServerRequest &request);

    QByteArray _statistics();
    // The dashboard's six figures over all orders created after `start`.
    QByteArray _periodStatistics(const QDateTime &start);
    // The encoded answers kept until the database changes.
    struct Cached
    {
        bool valid = false;
        std::pair<qint64, qint64> stamp;
        QByteArray body;
    };
    template <typename Encode> QByteArray _cached(Cached &cache, Encode encode);

    DatabaseService &m_database;
    SniffingTcpServer *m_listener = nullptr;
    QString m_deviceId;
    int m_idleTimeoutMs = 10000;
    Cached m_categories;
    Cached m_orders;
};

} // namespace velmo
