#pragma once

#include "models/order.h"
#include "models/order_status.h"
#include "services/network/kiosk_pairing.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QNetworkAccessManager;
class QNetworkReply;

namespace velmo {

// What one read of the kiosk's order list gave: the list, and whether the
// kiosk was read at all. An empty list with `reached` true is a kiosk
// without orders; with `reached` false the kiosk was not read (no address,
// unreachable, non-200 status, unreadable answer) and `error` says why.
struct KioskOrders
{
    QList<Order> orders;
    bool reached = false;
    QString error;
};

// What one answer to the client says of the host it came from, from the
// least to the most telling.
enum class KioskAnswer {
    // No HTTP answer: refused, no connection, time-out, network error.
    unreachable,
    // An HTTP answer not in the kiosk's form (another web server): a body
    // that is not JSON, a read whose JSON has not the route's form, a
    // refusal without the kiosk's error object.
    notKiosk,
    // An answer in the kiosk's form that is no read of its data: its
    // refusal ({"error": ...}), a write's answer, an order version.
    kiosk,
    // A read answered 200 in the route's form with nothing in it that only
    // the kiosk would say: an empty list.
    kioskRead,
    // A read answered 200 with the kiosk's records: a list whose entries
    // read as the route's records, its figures, its restaurant details.
    kioskRecords,
    // The host at the address showed a certificate other than the one this
    // device was paired with: whatever it would answer, it is not this
    // device's kiosk. Nothing was sent to it.
    untrusted,
};

// What this device's own side of the link made of a request.
enum class KioskTrust {
    // Nothing in the way: the request left as the device's pairing asks.
    ok,
    // The device is not paired with the kiosk: a request to a guarded
    // route was not sent.
    notPaired,
    // The host at the kiosk's address showed a certificate other than the
    // pinned one: nothing was sent.
    unknownCertificate,
};

// How a pairing with a kiosk ended.
struct PairingResult
{
    enum class Outcome {
        paired,
        // The kiosk refused the code: wrong, expired or used (401 badCode).
        badCode,
        // Too many wrong codes from this device of late (429).
        tooManyAttempts,
        // Nothing answered at the address (refused, silent, time-out).
        unreachable,
        // Something answered that is not a kiosk that pairs: no TLS there,
        // or an answer not in the kiosk's form.
        notKiosk,
        // The answer names another certificate than the one the connection
        // showed: someone stands between the device and the kiosk.
        certificateMismatch,
        // The kiosk refused the request itself (a name or role it does not
        // take), or the pairing could not be stored on this device.
        refused,
    };
    Outcome outcome = Outcome::unreachable;
    // For the screens, in French.
    QString message;
    // For the console, in English.
    QString consoleText;
    // With tooManyAttempts: the kiosk's Retry-After, in seconds (0: none).
    int retryAfterSeconds = 0;
    // With paired: what was stored, and where.
    KioskPairing pairing;
    QString pairingFile;

    bool ok() const { return outcome == Outcome::paired; }
};

// The staff devices' way to the kiosk: one request at a time to its HTTP
// server (send(), which the staff data speaks through), the change request
// that tells when the orders changed, and the kiosk's own reads of orders
// and statistics with its order poll.
//
// Paired with the kiosk (the pairing file, KioskPairingStore), every
// request goes to "https://" + kioskIp + ":8080" + the API path with the
// kiosk's certificate pinned and "Authorization: Bearer <token>". The first
// request to an address reads the certificate the host there shows (a
// handshake, nothing sent) and goes on only when its fingerprint is the
// pinned one; later ones verify against that certificate alone, and check
// its fingerprint once more when the connection is encrypted. A host with
// another certificate gets nothing: the answer is failed, with trust
// unknownCertificate, and a console line says so once per certificate. A
// kiosk's 401 "pairingRequired" (it no longer knows the token) forgets the
// pairing.
//
// Not paired, the public reads (GET /api/categories and /api/products) go
// to "http://" + kioskIp + ":8080" as before; with requirePairing, every
// other request is not sent at all (trust notPaired).
//
// Every request has a time-out of its own (requestTimeoutMs, shorter than the poll period) so a
// kiosk that hangs cannot pile requests up. Every operation turns a failure
// into an empty or negative result and a console line; none throws.
//
// While the order poll runs, the client also keeps one change request open
// on the kiosk (GET /api/orders/changes, held there until the orders change
// or changeHoldMs pass; its time-out is changeHoldMs + requestTimeoutMs): an
// answer with a new version reads the order list at once, so a new order
// reaches the poll's callback within moments. A kiosk without that route,
// or one that does not answer, is asked again one poll period later; the
// poll goes on meanwhile.
class HttpClientService : public QObject
{
    Q_OBJECT
    // The kiosk's IPv4 address; empty while none is known.
    Q_PROPERTY(QString kioskIp READ kioskIp WRITE setKioskIp NOTIFY kioskIpChanged)
    // True when the last request reached the kiosk and got status 200;
    // false after a failed one (and before any).
    Q_PROPERTY(bool kioskReachable READ isKioskReachable NOTIFY kioskReachableChanged)
    Q_PROPERTY(int requestTimeoutMs READ requestTimeoutMs WRITE setRequestTimeoutMs)
    Q_PROPERTY(int syncIntervalMs READ syncIntervalMs WRITE setSyncIntervalMs)
    Q_PROPERTY(int changeHoldMs READ changeHoldMs WRITE setChangeHoldMs)
    Q_PROPERTY(bool syncing READ isSyncing NOTIFY syncingChanged)
    // Whether the device holds a pairing with its kiosk.
    Q_PROPERTY(bool paired READ isPaired NOTIFY pairingChanged)
    // Whether requests to guarded routes leave only when paired: on for the
    // process-wide client; a client made on its own (tests of its other
    // behaviours against plain fakes) has it off until asked.
    Q_PROPERTY(bool requirePairing READ requirePairing WRITE setRequirePairing NOTIFY
                   requirePairingChanged)
    // True after a request met a certificate other than the pinned one at
    // the kiosk's address, until a request there is trusted again or the
    // device is paired anew.
    Q_PROPERTY(bool certificateRefused READ isCertificateRefused NOTIFY certificateRefusedChanged)

public:
    using OrdersCallback = std::function<void(const QList<Order> &)>;

    static constexpr int kDefaultPort = 8080;
    static constexpr int kDefaultSyncIntervalMs = 5000;
    static constexpr int kDefaultRequestTimeoutMs = 4000;
    // Asked of the kiosk, which holds at most 8 s.
    static constexpr int kDefaultChangeHoldMs = 8000;
    // A pairing's request may wait longer: the kiosk writes to its disk.
    static constexpr int kDefaultPairingTimeoutMs = 10000;

    // What the screens say of a request not sent for want of a pairing, and
    // of a kiosk address showing another certificate.
    static QString pairingRequiredText();
    static QString unknownCertificateText();
    // Whether "METHOD path" is a public read, which the kiosk answers to
    // anyone over plain HTTP too.
    static bool isPublicRead(const QByteArray &method, const QString &path);

    // The process-wide client, created on first use.
    static HttpClientService &instance();
    explicit HttpClientService(QObject *parent = nullptr);
    ~HttpClientService() override;

    QString kioskIp() const { return m_kioskIp; }
    void setKioskIp(const QString &address);
    // The kiosk's port: 8080; tests point it at a fake server's port.
    int port() const { return m_port; }
    void setPort(int port);
    bool isKioskReachable() const { return m_kioskReachable; }
    int requestTimeoutMs() const { return m_requestTimeoutMs; }
    void setRequestTimeoutMs(int ms) { m_requestTimeoutMs = ms; }
    int syncIntervalMs() const { return m_syncIntervalMs; }
    // Takes effect at the next startRealTimeSync().
    void setSyncIntervalMs(int ms) { m_syncIntervalMs = ms; }
    bool isSyncing() const { return m_syncTimer.isActive(); }
    // How long a change request asks the kiosk to hold it; takes effect at
    // the next change request.
    int changeHoldMs() const { return m_changeHoldMs; }
    void setChangeHoldMs(int ms) { m_changeHoldMs = ms; }
    // The orders' version the kiosk last answered a change request with;
    // empty before any (and after a new sync or kiosk address).
    QString ordersVersion() const { return m_ordersVersion; }

    // ---- Pairing.
    bool isPaired() const { return m_pairing.has_value(); }
    std::optional<KioskPairing> pairing() const { return m_pairing; }
    bool requirePairing() const { return m_requirePairing; }
    void setRequirePairing(bool require);
    bool isCertificateRefused() const { return m_certificateRefused; }
    // Where the pairing file is kept: the data directory unless set (tests).
    // Setting it reads the pairing there.
    void setPairingDirectory(const QString &directory);
    // Reads the pairing file again (another program paired the device).
    Q_INVOKABLE void reloadPairing();
    // Forgets the pairing: the file goes, and guarded requests stop.
    void forgetPairing();

    // Pairs this device with the kiosk at `address` (its port: port()):
    // trust on first use of the certificate the host shows there (read by a
    // handshake of its own), then POST /api/pair {"code", "name", "role"}
    // pinned to that certificate, whose answer must name that same
    // certificate. The code is sent as the kiosk reads it (capitals, no
    // spaces or "-"). Paired, the pairing file is written, the client uses
    // the new pairing (its pooled connections dropped) and the address
    // becomes the client's kiosk address.
    QCoro::Task<PairingResult> pairWithKiosk(QString address, QString code, QString name,
                                             QString role, int timeoutMs = 0);
    // Whether the host at address:port shows the pinned certificate; true
    // when the device is not paired (nothing to compare with).
    QCoro::Task<bool> showsPinnedCertificate(QString address, int port, int timeoutMs);

    // GET /api/orders: the kiosk's orders, or an empty list on any failure
    // or non-200 status.
    QCoro::Task<QList<Order>> getOrdersFromKiosk();
    // The same read, telling a failed read from an empty list.
    QCoro::Task<KioskOrders> fetchOrdersFromKiosk();
    // PUT /api/orders/<id>/status: true when the kiosk answered 200.
    QCoro::Task<bool> updateOrderStatusOnKiosk(QString orderId, OrderStatus status);
    // GET /api/statistics: the decoded object, or none (also when it holds
    // none of the kiosk's figures).
    QCoro::Task<std::optional<QJsonObject>> getStatisticsFromKiosk();
    // GET /api/statistics?period=: the dashboard's figures of "today",
    // "week" or "month" computed by the kiosk over all the period's orders,
    // or none.
    QCoro::Task<std::optional<QJsonObject>> getStatisticsFromKiosk(QString period);
    // POST /api/menu/sync: true when the kiosk answered 200.
    QCoro::Task<bool> sendMenuUpdateToKiosk(QJsonObject update);

    // Polls the order list every syncIntervalMs (first read one period after
    // the call) and hands each list to `onOrders` (an empty list when the
    // kiosk was not read; ordersFetchFailed() tells those apart). Replaces
    // a poll that runs already. A tick while the previous read still runs
    // is skipped, so lists arrive in order. Meanwhile the change request
    // runs: each version it learns (the first one too) reads the list at
    // once, or right after the read that runs then; reads never overlap.
    void startRealTimeSync(OrdersCallback onOrders);
    // Stops the poll and ends the change request (screens that close).
    Q_INVOKABLE void stopRealTimeSync();

    // What one request to the kiosk gave.
    struct Answer
    {
        bool sent = false;   // a request left (an address was known)
        bool failed = false; // no HTTP answer: refused, time-out, network error
        int status = 0;
        QByteArray body;
        QString error;
        QString address;
        // notPaired: nothing left (sent false); unknownCertificate: the
        // connection was made, nothing was sent on it (failed true).
        KioskTrust trust = KioskTrust::ok;
    };
    // One request to the kiosk: `path` with its query, percent-encoded
    // where a part needs it. `timeoutMs` 0: requestTimeoutMs. A body goes
    // as application/json unless `contentType` says otherwise. Every
    // request that left sets kioskReachable and is reported (answered()).
    QCoro::Task<Answer> send(QByteArray method, QString path, QByteArray body = {},
                             QByteArray contentType = {}, int timeoutMs = 0);

    // Keeps the change request running while at least one watcher asks for
    // it, poll or not: ordersVersionChanged() tells each new version.
    void startWatchingOrders();
    void stopWatchingOrders();

    // An order in the form the kiosk sends (Order::fromKioskJson); throws
    // RecordError on a missing or mistyped key or an unknown status.
    static Order _orderFromJson(const QJsonObject &json);

    // What `answer` to "METHOD path" says of its host. The reads of the
    // kiosk's data are told by their route: categories, products, orders
    // (all, open), promotions, statistics and the restaurant's details.
    // Only the first entry of a list is read: enough to tell a kiosk.
    static KioskAnswer sortAnswer(const QByteArray &method, const QString &path,
                                  const Answer &answer);

    // For screens: sets the kiosk address, then asks for the statistics;
    // reports connectionTested(address, ok) when the answer is in.
    Q_INVOKABLE void testConnection(const QString &address);
    // For screens: asks for the statistics; reports statisticsReceived with
    // the object, or an empty map and ok false.
    Q_INVOKABLE void requestStatistics();

    // The address the kiosk serves a picture path it gave at (GET
    // /api/pictures/<name>; https when paired, which the screens' network
    // access reaches pinned: KioskAwareAccessManager); empty for any other
    // path or without a kiosk.
    QUrl kioskPictureUrl(const QString &imageUrl) const;

signals:
    void kioskIpChanged();
    void kioskReachableChanged();
    void syncingChanged();
    // A read at `address` answered with the kiosk's records (the kiosk is
    // there).
    void kioskReached(const QString &address);
    // What a request to `address` got, for every request that left (the
    // change request's too, when it ends by itself).
    void answered(const QString &address, velmo::KioskAnswer kind);
    // A read of the order list failed (not an empty list: no answer).
    void ordersFetchFailed(const QString &error);
    // A poll tick was skipped because the previous read still ran.
    void syncTickSkipped();
    // The kiosk answered a change request with a version not seen before.
    void ordersVersionChanged(const QString &version);
    // A change request failed (no such route, no answer): the next one
    // leaves one poll period later.
    void changeWatchFailed(const QString &error);
    void connectionTested(const QString &address, bool ok);
    void statisticsReceived(const QVariantMap &statistics, bool ok);
    void pairingChanged();
    void requirePairingChanged();
    void certificateRefusedChanged();
    // A request was not sent, or was refused by the kiosk, for want of a
    // pairing it knows.
    void pairingNeeded();

private:
    // `watch`: a change request, which stopRealTimeSync() or the end of the
    // watch may abort and which does not change kioskReachable.
    QCoro::Task<Answer> request(QByteArray method, QString path, QByteArray body, int timeoutMs,
                                bool watch, QByteArray contentType);
    QCoro::Task<> syncTick(quint64 generation);
    // Reads the list and hands it over, once more while asked to meanwhile.
    QCoro::Task<> syncRead(quint64 generation);
    QCoro::Task<> watchChanges(quint64 watch);
    // Ends the change request that runs and, while syncing or watched,
    // starts another.
    void restartChangeWatch();
    bool isWatching() const { return isSyncing() || m_orderWatchers > 0; }
    void onOrdersVersion(const QString &version);
    QCoro::Task<KioskOrders> readOrders(QString path);
    QCoro::Task<std::optional<QJsonObject>> readStatistics(QString path);
    void noteAnswer(const QByteArray &method, const QString &path, const Answer &answer);
    // The certificate pinned for the current address, read and checked
    // there on first use; null with `answer` telling why not.
    QCoro::Task<QSslCertificate> pinnedCertificateFor(QString address, int timeoutMs,
                                                      Answer *answer);
    void refuseCertificate(const QString &address, const QSslCertificate &shown, Answer &answer);
    void setCertificateRefused(bool refused);
    void setPairing(std::optional<KioskPairing> pairing);
    // Tells the screens' own requests (pictures) how the kiosk is reached
    // now (KioskLink); the process-wide client only.
    void publishLink();

    QNetworkAccessManager *m_manager = nullptr;
    QString m_kioskIp;
    int m_port = kDefaultPort;
    int m_requestTimeoutMs = kDefaultRequestTimeoutMs;
    int m_syncIntervalMs = kDefaultSyncIntervalMs;
    bool m_kioskReachable = false;
    QTimer m_syncTimer;
    OrdersCallback m_onOrders;
    quint64 m_syncGeneration = 0;
    bool m_syncFetchRunning = false;
    bool m_syncReadAgain = false;
    int m_changeHoldMs = kDefaultChangeHoldMs;
    quint64 m_watchGeneration = 0;
    QPointer<QNetworkReply> m_watchReply;
    QTimer m_watchRetry;
    QString m_ordersVersion;
    int m_orderWatchers = 0;
    KioskPairingStore m_pairingStore;
    std::optional<KioskPairing> m_pairing;
    bool m_requirePairing = false;
    bool m_certificateRefused = false;
    // The pinned certificate as the kiosk at m_pinnedAddress showed it.
    QSslCertificate m_pinnedCertificate;
    QString m_pinnedAddress;
    bool m_publishesLink = false;
};

} // namespace velmo
