#pragma once

#include "services/network/network_adapter_service.h"
#include "services/sync/sync_queue.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <optional>

class QNetworkAccessManager;

namespace velmo {

class DatabaseService;

// Pushes the order operations of the cloud queue (sync_queue) to the cloud
// back-office over HTTPS, and imports the back-office's menu into the local
// catalogue whenever the network comes back.
//
// Settings (settings store): "cloud/base_url", the back-office's API base
// address (https; plain http only to this machine); "cloud/token", sent as
// "Authorization: Bearer <token>" and never written to any log;
// "cloud/ca_file", a PEM file of certificate authorities trusted besides the
// system's (a private back-office). Certificates are always verified.
//
// A pass (syncPendingOperations) prunes rows sent more than 30 days ago
// (at most once an hour), then sends the waiting rows oldest first: POST "/orders" for an INSERT,
// PUT "/orders/<id>" for an UPDATE, the row's data as the body and its key
// as the "Idempotency-Key" header; a row is marked sent only after a 2xx
// answer. Rows of one order go in order: once a row of an order waits, the
// later rows of that order wait too.
// - A row whose data is not JSON, or that the back-office refuses with 400,
//   409, 413 or 422, is set aside (synced 2) with the reason, logged and
//   counted; the later rows of its order are set aside with it.
// - A 5xx answer leaves the row (and its order's later rows) waiting and the
//   pass goes on with the next orders; a second 5xx without a success in
//   between ends the pass.
// - No answer (connection, TLS or time-out failure), 401, 403, 404, 408, 429
//   and any other answer end the pass at once with the rows waiting.
// After the orders, a pass that follows a return of the network fetches
// GET "/menu" and imports it (CloudMenuImport), once per return.
//
// Passes never overlap: asked for while one runs, one more pass runs after
// it. They run when the network comes back (the first connection
// information counts as a return), after each change of the orders
// (DatabaseService's orders listener), and, while online and rows are left
// waiting, again after a growing delay (retryDelay, doubling up to
// maxRetryDelay, back to retryDelay after a pass without failure).
class SyncService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool online READ isOnline NOTIFY onlineChanged)
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)
    Q_PROPERTY(int retryDelay READ retryDelay WRITE setRetryDelay)
    Q_PROPERTY(int maxRetryDelay READ maxRetryDelay WRITE setMaxRetryDelay)
    Q_PROPERTY(int requestTimeout READ requestTimeout WRITE setRequestTimeout)
    Q_PROPERTY(int orderPassDelay READ orderPassDelay WRITE setOrderPassDelay)

public:
    static constexpr int kDefaultRetryDelayMs = 5000;
    static constexpr int kDefaultMaxRetryDelayMs = 5 * 60 * 1000;
    // The pass after a stored order or status change waits this long, so
    // it runs after the order's tickets and takes a burst of orders at once.
    static constexpr int kDefaultOrderPassDelayMs = 300;
    static constexpr int kDefaultRequestTimeoutMs = 10000;

    // The back-office's address and credentials.
    struct Settings
    {
        QString baseUrl;
        QString token;
        QString caFile;

        // From the settings store.
        static Settings fromStore();
    };

    // The figures of the last pass.
    struct PassResult
    {
        int sent = 0;
        int setAside = 0;
        int skipped = 0;     // rows of an operation that is not sent (marked sent)
        bool failed = false; // rows were left waiting after an error
        bool menuImported = false;
    };

    // The process-wide service, on the process-wide database and adapter
    // services; not started.
    static SyncService &instance();

    SyncService(DatabaseService &database, NetworkAdapterService &adapter,
                QObject *parent = nullptr);
    ~SyncService() override;

    // Takes the back-office's address and credentials. Returns the reason
    // when they cannot be used (no address, not an https address, a CA file
    // that holds no certificate); the service then stays off.
    QString configure(const Settings &settings);

    // Watches the network and the orders from now on; the current
    // connection information counts as the first change. Needs a
    // configure() that succeeded.
    void start();
    bool isStarted() const { return m_started; }

    bool isOnline() const { return m_online; }
    bool isRunning() const { return m_running; }
    PassResult lastPass() const { return m_lastPass; }
    // Rows set aside, in the queue now.
    int setAsideCount();

    int retryDelay() const { return m_retryDelayMs; }
    void setRetryDelay(int ms) { m_retryDelayMs = m_nextRetryMs = ms; }
    int maxRetryDelay() const { return m_maxRetryDelayMs; }
    void setMaxRetryDelay(int ms) { m_maxRetryDelayMs = ms; }
    int requestTimeout() const { return m_requestTimeoutMs; }
    int orderPassDelay() const { return m_orderPassTimer.interval(); }
    void setOrderPassDelay(int ms) { m_orderPassTimer.setInterval(ms); }
    void setRequestTimeout(int ms) { m_requestTimeoutMs = ms; }
    // The delay before the next retry, when one is planned.
    std::optional<int> plannedRetryMs() const;

    // Asks for a pass: nothing while offline; while a pass runs, one more
    // runs after it.
    Q_INVOKABLE void syncPendingOperations();

    // "Aucune connexion", "Ethernet (RJ45)", "WiFi".
    static QString connectionLabel(ConnectionType type);

signals:
    void onlineChanged();
    void runningChanged();
    // After every pass, with lastPass() filled.
    void passFinished();
    // Rows were left waiting: the next pass runs in `delayMs`.
    void retryPlanned(int delayMs);

private:
    struct Answer
    {
        int status = 0; // 0: no answer
        QByteArray body;
        QString error;
    };
    enum class RowOutcome { sent, setAside, waiting, endPass };

    void _initializeConnectivity();
    void _updateConnectionStatus(const NetworkConnectionInfo &info);
    QCoro::Task<> _runPasses();
    QCoro::Task<> _pass();
    QCoro::Task<> _syncPendingOrders();
    QCoro::Task<bool> _syncMenuUpdates();
    QCoro::Task<Answer> _send(QByteArray method, QString path, QByteArray body, QString key);
    void _planRetry();
    QUrl _urlOf(const QString &path) const;

    DatabaseService &m_database;
    NetworkAdapterService &m_adapter;
    QNetworkAccessManager *m_client = nullptr;
    QUrl m_baseUrl;
    QByteArray m_authorization;
    QSslConfiguration m_ssl;
    bool m_configured = false;
    bool m_started = false;
    bool m_online = false;
    bool m_running = false;
    bool m_passAgain = false;
    bool m_menuWanted = false;
    int m_ordersListener = 0;
    QDateTime m_lastPrune;
    PassResult m_pass; // of the pass running
    PassResult m_lastPass;
    QTimer m_retryTimer;
    QTimer m_orderPassTimer;
    int m_retryDelayMs = kDefaultRetryDelayMs;
    int m_maxRetryDelayMs = kDefaultMaxRetryDelayMs;
    int m_requestTimeoutMs = kDefaultRequestTimeoutMs;
    int m_nextRetryMs = kDefaultRetryDelayMs;
};

} // namespace velmo
