#pragma once

#include "services/staff/local_staff_data.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QHttpServerResponder>
#include <QList>
#include <QPointer>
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
// GET /api/orders/changes?since=<version>&wait=<seconds> lets a staff device
// learn at once that the orders changed: it answers {"version": "<v>"},
// the orders' version, at once when that differs from `since` (or `since`
// is absent, or `wait` is 0 or absent); otherwise the request is held until
// the orders change or `wait` seconds pass (at most maxHoldMs), then
// answered with the version of that moment. The version is kept in memory
// and changes whenever an order is stored or its status set through the
// database service (the checkout of this kiosk or the API alike); a restart
// gives versions never given before. A held request costs a timer and
// nothing else; its connection is not closed by the idle time-out, and a
// further request on it answers the held one first. A `wait` that is not a
// number of seconds ≥ 0 → 400.
//
// Routes: GET /api/categories, /api/products[?categoryId], /api/orders
// [?status | ?from&to], /api/orders/changes[?since&wait], /api/promotions,
// /api/barcode?code, /api/statistics[?period]; POST /api/orders,
// /api/products, /api/categories, /api/promotions, /api/promotions/usage,
// /api/promotions/update, /api/promotions/switch, /api/promotions/delete;
// PUT /api/orders/<id>/status. Other methods → 405
// "Method not allowed"; other paths → 404 "Not found"; a failure while
// handling (bad JSON, a missing or mistyped key, an unknown status name, a
// database error) → 500 with the failure's text. POST and PUT bodies must
// be sent as application/json (else 415): a web page on another origin
// cannot send that without a preflight, which the 405 refuses.
//
// The menu's changes from the admin station, JSON POST bodies: POST
// /api/products/availability {"id", "isAvailable"}, /api/products/delete
// {"id"}, /api/categories/delete {"id"}; an id the kiosk does not hold →
// 404, so the station never reports a change that did not happen.
// Pictures: POST /api/pictures takes the image bytes themselves, sent as
// image/png, image/jpeg, image/webp, image/gif or image/bmp (anything else
// → 415; like JSON, a web page cannot send these without a preflight), at
// most kMaxPictureBytes (413), that decode as an image (400 otherwise); the
// kiosk stores them under a name of its own making in picturesDirectory()
// and answers {"success": true, "imageUrl": path}, the path a product or
// category then carries. GET /api/pictures/<name> serves a stored picture
// with its image type; only names of that form are looked up (404 else).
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

    // The longest a change request is held: below the idle time-out, so
    // that clients and anything between them never see a held connection
    // that is quieter than a normal one. Tests shorten it.
    int maxHoldMs() const { return m_maxHoldMs; }
    void setMaxHoldMs(int holdMs) { m_maxHoldMs = holdMs; }
    static constexpr int kDefaultMaxHoldMs = 8000;
    // Change requests held at most at once; further ones are answered at
    // once.
    static constexpr int kMaxHeldRequests = 256;

    // The orders' version that the change route answers.
    QString ordersVersion() const;
    // Change requests held now.
    int heldRequestCount() const;

    static constexpr qint64 kMaxBodyBytes = 1024 * 1024;
    static constexpr qint64 kMaxPictureBytes = 5 * 1024 * 1024;

    // Where uploaded pictures are kept: "<data dir>/pictures" unless set
    // (tests).
    QString picturesDirectory() const { return m_data.pictures().directory(); }
    void setPicturesDirectory(const QString &directory)
    {
        m_data.pictures().setDirectory(directory);
    }
    // Whether `name` is one the kiosk gives its pictures.
    static bool isPictureName(const QString &name) { return PictureStore::isPictureName(name); }

    // What the routes serve: the kiosk's own staff data.
    LocalStaffData &data() { return m_data; }

    // An answer before it is written: status, body and its type.
    struct Answer
    {
        QHttpServerResponder::StatusCode status = QHttpServerResponder::StatusCode::Ok;
        QByteArray body;
        QByteArray contentType = QByteArrayLiteral("application/json");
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
    class HeldChange;

    // One request as a route sees it: the request, the path segments its
    // pattern captured, and for JSON routes the decoded body.
    struct Call;
    struct Route;
    static const QList<Route> &routes();

    Answer _handleRequest(const QHttpServerRequest &request);
    void _respond(QHttpServerResponder &responder, QTcpSocket *socket, const Answer &answer,
                  bool asksToClose);
    // How long a change request is to be held; none when it is answered at
    // once (through its route, which also refuses bad parameters).
    std::optional<int> _changeHoldMs(const QHttpServerRequest &request) const;
    void _hold(const QHttpServerRequest &request, QTcpSocket *socket, int holdMs);
    void _answerHeld(HeldChange *held);
    // Answers a change request this connection holds, if any.
    void _releaseHeldOn(QTcpSocket *socket);
    void _ordersChanged();
    QByteArray _versionBody() const;

    // The routes.
    Answer _getCategories(const Call &call);
    Answer _getProducts(const Call &call);
    Answer _getOrders(const Call &call);
    Answer _getOpenOrders(const Call &call);
    Answer _getOrderChanges(const Call &call);
    Answer _getPromotions(const Call &call);
    Answer _getBarcode(const Call &call);
    Answer _getStatistics(const Call &call);
    Answer _getPicture(const Call &call);
    Answer _getRecordPicture(const Call &call);
    Answer _getRestaurant(const Call &call);
    Answer _getSync(const Call &call);
    Answer _postOrder(const Call &call);
    Answer _postProduct(const Call &call);
    Answer _postCategory(const Call &call);
    Answer _postAvailability(const Call &call);
    Answer _postProductDeletion(const Call &call);
    Answer _postCategoryDeletion(const Call &call);
    Answer _postPicture(const Call &call);
    Answer _postPromotion(const Call &call);
    Answer _postPromotionUsage(const Call &call);
    Answer _postPromotionUpdate(const Call &call);
    Answer _postPromotionSwitch(const Call &call);
    Answer _postPromotionDeletion(const Call &call);
    Answer _postRestaurant(const Call &call);
    Answer _putOrderStatus(const Call &call);
    Answer _postSyncResend(const Call &call);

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
    LocalStaffData m_data;
    SniffingTcpServer *m_listener = nullptr;
    QString m_deviceId;
    int m_idleTimeoutMs = 10000;
    int m_maxHoldMs = kDefaultMaxHoldMs;
    // The orders' version: a token of this server's life, then a count of
    // the changes seen.
    QString m_versionToken;
    quint64 m_ordersRevision = 0;
    int m_ordersListener = 0;
    QList<QPointer<HeldChange>> m_held;
    bool m_releaseQueued = false;
    Cached m_categories;
    Cached m_orders;
};

} // namespace velmo
