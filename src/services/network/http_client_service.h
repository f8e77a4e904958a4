#pragma once

#include "models/order.h"
#include "models/order_status.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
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
};

// The staff devices' way to the kiosk: one request at a time to its HTTP
// server (send(), which the staff data speaks through), the change request
// that tells when the orders changed, and the kiosk's own reads of orders
// and statistics with its order poll.
//
// Every request goes to "http://" + kioskIp + ":8080" + the API path, with a
// time-out of its own (requestTimeoutMs, shorter than the poll period) so a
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

public:
    using OrdersCallback = std::function<void(const QList<Order> &)>;

    static constexpr int kDefaultPort = 8080;
    static constexpr int kDefaultSyncIntervalMs = 5000;
    static constexpr int kDefaultRequestTimeoutMs = 4000;
    // Asked of the kiosk, which holds at most 8 s.
    static constexpr int kDefaultChangeHoldMs = 8000;

    // The process-wide client, created on first use.
    static HttpClientService &instance();
    explicit HttpClientService(QObject *parent = nullptr);
    ~HttpClientService() override;

    QString kioskIp() const { return m_kioskIp; }
    void setKioskIp(const QString &address);
    // The kiosk's port: 8080; tests point it at a fake server's port.
    int port() const { return m_port; }
    void setPort(int port) { m_port = port; }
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
    // /api/pictures/<name>); empty for any other path or without a kiosk.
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
};

} // namespace velmo
