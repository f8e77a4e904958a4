#pragma once

#include "services/audit/audit_service.h"
#include "services/network/api_front.h"
#include "services/network/kiosk_certificate.h"
#include "services/staff/local_staff_data.h"
#include "services/trust/attempt_limiter.h"
#include "services/trust/paired_devices.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QHttpServerResponder>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadStorage>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

class QThread;

namespace velmo {

class DatabaseService;

// The kiosk's HTTP API on port 8080: the kitchen display, the restaurant
// dashboard and the admin station read and change the kiosk's data through
// it. JSON bodies; every answer carries "Content-Type: application/json",
// and only the public menu's (GET /api/categories, /api/products) carry
// "Access-Control-Allow-Origin: *".
//
// Trust: a staff device pairs once (POST /api/pair over TLS, {"code",
// "name", "role"}: a pairing code of PairingCodes, a name of 1 to 64
// characters, a DeviceRole) and gets {"token", "deviceId",
// "certificateSha256"}; a wrong, expired or used code → 401 "badCode",
// and after 5 wrong codes from one address within a minute → 429 with
// Retry-After for a minute. Every route but the public menu's (GET
// /api/categories, /api/products) and the pairing goes through accessTo()
// before it runs: 401 "tlsRequired", "pairingRequired" or "signedOut", 403
// "forbidden", each as {"error", "reason"}. The
// devices (admin): GET /api/devices, POST /api/devices/revoke {"id"} (404
// for an id not paired). Accounts: POST /api/auth/signin {"username",
// "password"} binds the account to the calling device (401
// "badCredentials"; 5 wrong passwords for one name within a minute → 429
// for a minute), POST /api/auth/signout clears it;
// GET /api/users, POST /api/users (the user's fields and "password"), PUT
// /api/users/<id> (fields, optional "password") for the admin (409 for a
// user name or e-mail of another account, 404 for an unknown id, 400 for
// an account that breaks the rules). Every change through the API writes
// an audit entry naming the device and the account signed in on it.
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
// and changes whenever an order is stored or its status set through any
// database service of the process on the file (the checkout of this kiosk
// or the API alike); a restart gives versions never given before. A held request costs a timer and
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
// The pictures folder is bounded (PictureStore): an upload that would take
// it past 200 MiB → 413, and any upload while the disk holding it has less
// than 500 MiB free → 507 Insufficient Storage, each with the reason.
// Pictures that no product, category or restaurant detail names any more
// are removed once the server listens and after each write of the menu or
// the details (only those written more than a minute ago: another program
// on the same files may be about to name one). PUT /api/orders/<id>/status
// takes the id from the path as it came, still encoded: "a%2Fb" is one
// segment, the id "a/b"; ids are letters, digits, "_" and "-" (anything
// else → 400 with the reason).
//
// The same port serves TLS (a connection whose first byte opens a TLS
// handshake; SniffingTcpServer) with the kiosk's own certificate
// (KioskCertificate, kept in the directory of the database file): staff
// devices pin it by its fingerprint, certificateSha256().
//
// The same port answers the peer discovery line with "VELMO_APP:KIOSK:" and
// the device name (SniffingTcpServer). Connections are kept open between
// requests unless the client sends "Connection: close" (or speaks HTTP/1.0
// without keep-alive).
//
// Threads: the customer's screen never waits for the API. The listener, the
// connections, the parsing and the held change requests live on a thread
// of the server's own (ApiFront); every route but the change route runs on
// a worker thread (a small pool, and a smaller one for the slow reports, so
// that a report never delays a quick request), each with its own
// connection to the database file (DatabaseService gives each thread one).
// The event loop that made the server only hears of it through queued
// signals (listeningChanged). The orders' version follows the writes of
// every connection of the process (OrderChanges).
//
// Staying up: at most 512 connections at once and 64 from one address
// (more are closed at once); a request head must come whole within 10 s of
// the connection or of the previous answer; a failed accept pauses
// accepting for a moment instead of stopping it; the open-file limit is
// raised to its hard limit at start. A port that cannot be bound is tried
// again every 5 s (the console says so once, and again once it listens).
class KioskServer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool listening READ isListening NOTIFY listeningChanged)

public:
    static constexpr quint16 kPort = 8080;

    // The process-wide server on DatabaseService::instance(), created on
    // first use; not listening until startServer().
    static KioskServer &instance();
    // The process-wide server when instance() has made it, else null: for
    // screens that show its state without starting one.
    static KioskServer *existingInstance();

    // A server on a database of its own (tests).
    explicit KioskServer(DatabaseService &database, QObject *parent = nullptr);
    ~KioskServer() override;

    // Opens the database (its schema brought up to date here, once, before
    // any worker opens the file), raises the open-file limit, binds all IPv4
    // addresses on port 8080 (VELMO_KIOSK_LISTEN, "address:port", replaces
    // both, for tests and benchmarks) and serves from then on, printing
    // "Kiosk server started on port <port>"; on failure prints "Failed to
    // start server: <error> (trying again every 5 s)" and tries again every
    // listenRetryMs() until it listens, then prints the started line.
    // Returns whether it listens now. A second call does nothing.
    bool startServer();
    bool startServer(const QHostAddress &address, quint16 port);
    // Stops serving: the port and every connection are closed, requests
    // being worked on finish first. The destructor does it; the program
    // does it when its event loop ends (the start order), before the
    // process-wide server is destroyed with the program's statics.
    void stopServer();

    bool isListening() const { return m_listening; }
    // The bound port (the one chosen when port 0 was asked for); 0 when not
    // listening.
    quint16 serverPort() const { return m_port; }
    // Whether startServer() was called (and stopServer() not since): the
    // server is meant to serve, listening or trying again.
    bool isStarted() const { return m_started; }
    // The port startServer() was asked for (0: any free one).
    quint16 requestedPort() const { return m_requestedPort; }
    // Why the last try to listen failed, while the server does not listen:
    // the socket error and its text; UnknownSocketError and empty otherwise.
    QAbstractSocket::SocketError listenError() const;
    QString listenErrorString() const;

    // The kiosk's TLS certificate and key, read or made by startServer() in
    // the directory of the database file; null before, or when neither
    // could be done (the server then serves plain HTTP only, and the
    // console says why). Read from any thread once startServer() returned.
    KioskCertificate certificate() const;
    // SHA-256 of the certificate's DER bytes, lowercase hex; empty while
    // there is none.
    QString certificateSha256() const;

    // The name the discovery line is answered with: the setting
    // "device/name", else the device id given here (DEVICE_ID at start).
    QString deviceName() const;
    void setDeviceId(const QString &deviceId);

    // Limits of the listener; set them before startServer().
    int idleTimeoutMs() const { return m_idleTimeoutMs; }
    void setIdleTimeoutMs(int timeoutMs) { m_idleTimeoutMs = timeoutMs; }
    // The time a whole request head may take, from the connection or the
    // previous answer.
    int headTimeoutMs() const { return m_headTimeoutMs; }
    void setHeadTimeoutMs(int timeoutMs) { m_headTimeoutMs = timeoutMs; }
    int maxConnections() const { return m_maxConnections; }
    void setMaxConnections(int count) { m_maxConnections = count; }
    int maxConnectionsPerPeer() const { return m_maxConnectionsPerPeer; }
    void setMaxConnectionsPerPeer(int count) { m_maxConnectionsPerPeer = count; }
    static constexpr int kMaxConnections = 512;
    static constexpr int kMaxConnectionsPerPeer = 64;
    static constexpr int kHeadTimeoutMs = 10000;
    // How long after a failed bind the port is tried again.
    int listenRetryMs() const { return m_listenRetryMs; }
    void setListenRetryMs(int retryMs) { m_listenRetryMs = retryMs; }
    static constexpr int kListenRetryMs = 5000;

    // The longest a change request is held: below the idle time-out, so
    // that clients and anything between them never see a held connection
    // that is quieter than a normal one. Tests shorten it.
    int maxHoldMs() const { return m_maxHoldMs; }
    void setMaxHoldMs(int holdMs) { m_maxHoldMs = holdMs; }
    static constexpr int kDefaultMaxHoldMs = 8000;
    // Change requests held at most at once; further ones are answered at
    // once.
    static constexpr int kMaxHeldRequests = 256;

    // The orders' version that the change route answers: a token of this
    // server's life, then the count of the process's order changes to its
    // file. Read from any thread.
    QString ordersVersion() const;
    // Change requests held now.
    int heldRequestCount() const { return m_heldCount; }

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

    // What the routes serve: the kiosk's own staff data. Its operations run
    // on the workers' threads, each on its own connection.
    LocalStaffData &data() { return m_data; }
    // The staff devices paired with this kiosk.
    PairedDevices &devices() { return m_data.devices(); }
    // Wrong pairing codes, per peer address.
    AttemptLimiter &codeAttempts() { return m_codeAttempts; }

    // An answer before it is written: status, body and its type.
    using Answer = ApiAnswer;

    // Removes the pictures no record names any more (PictureStore's
    // removeUnused(), with the names the menu and the restaurant's details
    // use). Returns how many went. Runs once the server listens and after
    // each write of the menu or the details, on a worker.
    int removeUnusedPictures();

    // Whether an order id of the status route may be looked up: letters,
    // digits, "_" and "-", at least one.
    static bool isOrderIdText(const QString &id);
    // 400 with the reason when isOrderIdText refuses the id; none otherwise.
    static std::optional<Answer> orderIdRefusal(const QString &id);

    // For tests: called on the worker's thread before each request of a
    // route is handled. A hook that blocks holds that request's worker, and
    // that worker only.
    using RouteHook = std::function<void(const ApiRequest &request)>;
    void setRouteHook(RouteHook hook);

    // The start of a dashboard period at `now`: "today" today at 00:00,
    // "week" Monday of this week at 00:00, "month" the 1st at 00:00; none for
    // any other name. The period holds the orders created strictly after it.
    static std::optional<QDateTime> periodStart(const QString &period, const QDateTime &now);

    // {"error": message}, the message escaped as JSON requires.
    static QByteArray errorBody(const QString &message);

signals:
    // The server began or stopped listening (isListening(), listenError()).
    void listeningChanged();

private:
    friend class ApiFront;

    // One request as a route sees it: the request, the path segments its
    // pattern captured (decoded), for JSON routes the decoded body, and the
    // paired device that sent it (guarded routes).
    struct Call;
    struct Route;
    static const QList<Route> &routes();

    // The answer to a request; on any thread.
    Answer _handleRequest(const ApiRequest &request);
    // The same on a worker's thread, after the route hook.
    Answer _handleOnWorker(const ApiRequest &request);
    // The guard of a request (accessTo): its refusal, or none and the
    // calling device (none for the public routes and the pairing).
    std::optional<Answer> _refusal(const ApiRequest &request,
                                   std::optional<PairedDevices::Session> &session);
    // The audit entry of a change made through the API.
    void _audit(AuditAction action, const std::optional<PairedDevices::Session> &session,
                QVariantMap details);
    // The change route, answered on the server's thread.
    static bool isChangesRequest(const ApiRequest &request);
    // The reports: kept to a pool of their own.
    static bool isSlowRequest(const ApiRequest &request);
    // How long a change request is to be held; none when it is answered at
    // once (through its route, which also refuses bad parameters).
    std::optional<int> _changeHoldMs(const ApiRequest &request) const;
    QByteArray _versionBody() const;
    // Told by the server's thread.
    void _setListening(bool listening, quint16 port, QAbstractSocket::SocketError error,
                       const QString &reason);
    // A clean-up after a write of the menu or the details, on a worker;
    // one at a time.
    void _schedulePictureCleanUp();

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
    Answer _putOrderLineDone(const Call &call);
    Answer _postOrderReprint(const Call &call);
    Answer _postSyncResend(const Call &call);
    Answer _postPair(const Call &call);
    Answer _getDevices(const Call &call);
    Answer _postDeviceRevoke(const Call &call);
    Answer _postSignIn(const Call &call);
    Answer _postSignOut(const Call &call);
    Answer _getUsers(const Call &call);
    Answer _postUser(const Call &call);
    Answer _putUser(const Call &call);

    QByteArray _statistics();
    // The dashboard's six figures over all orders created after `start`.
    QByteArray _periodStatistics(const QDateTime &start);
    // The encoded answers kept until the database changes, one per thread:
    // a thread's change stamp is that of its own connection.
    struct Cached
    {
        bool valid = false;
        std::pair<qint64, qint64> stamp;
        QByteArray body;
    };
    template <typename Encode> QByteArray _cached(QThreadStorage<Cached> &cache, Encode encode);

    DatabaseService &m_database;
    LocalStaffData m_data;
    AttemptLimiter m_codeAttempts;
    // The entries of the changes through the API, from the workers.
    AuditService m_audit;
    mutable std::mutex m_mutex; // guards the texts below
    QString m_deviceId;
    KioskCertificate m_certificate;
    QAbstractSocket::SocketError m_listenError = QAbstractSocket::UnknownSocketError;
    QString m_listenErrorString;
    int m_idleTimeoutMs = 10000;
    int m_headTimeoutMs = kHeadTimeoutMs;
    int m_maxConnections = kMaxConnections;
    int m_maxConnectionsPerPeer = kMaxConnectionsPerPeer;
    int m_listenRetryMs = kListenRetryMs;
    std::atomic<int> m_maxHoldMs = kDefaultMaxHoldMs;
    // The orders' version: a token of this server's life, then the
    // process's count of order changes of the file (OrderChanges).
    QString m_versionToken;
    QString m_changesKey;
    // The server's thread and what lives there.
    QThread *m_thread = nullptr;
    QObject *m_threadContext = nullptr;
    ApiFront *m_front = nullptr;
    bool m_started = false;
    quint16 m_requestedPort = 0;
    std::atomic<bool> m_listening = false;
    std::atomic<quint16> m_port = 0;
    std::atomic<int> m_heldCount = 0;
    std::atomic<bool> m_cleanUpQueued = false;
    RouteHook m_routeHook; // guarded by m_mutex
    QThreadStorage<Cached> m_categories;
    QThreadStorage<Cached> m_orders;
};

} // namespace velmo
