#pragma once

#include "services/network/network_adapter_service.h"
#include "services/sync/sync_queue.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QMutex>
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
// (at most once an hour), then sends the waiting rows in the order they
// were written (their id, never a clock): POST "/orders" for an INSERT,
// PUT "/orders/<id>" for an UPDATE, the row's data as the body and its key
// as the "Idempotency-Key" header; a row is marked sent only after a 2xx
// answer. What the other answers mean:
// - The row is that order's problem (its data is not JSON; 400, 404, 409,
//   413, 422 or any other 4xx but the four below): the row is set aside
//   (synced 2) with the reason, and with it, in the same transaction, every
//   waiting row of its order written after it; the pass goes on with the
//   next rows. A row of an order written after one of its rows was set
//   aside is set aside too, before any send: the back-office never gets a
//   status change of an order it refused.
// - The back-office or the link is wrong (no answer, a TLS failure, 401,
//   403, 408, 429, a 5xx, or any answer that is neither 2xx nor 4xx): the
//   pass ends at once with the rows waiting, and the next one waits for
//   the back-off: retryDelay, doubling up to maxRetryDelay, back to
//   retryDelay after a pass without failure; a "Retry-After" header
//   (seconds or an HTTP date) is the next wait instead, at least 1 s and at
//   most maxRetryAfter.
// After the orders, a pass that follows a return of the network fetches
// GET "/menu" and imports it (CloudMenuImport) when it changed since the
// last import: the stored ETag goes as "If-None-Match" and a 304 means
// nothing to do; without an ETag the SHA-256 of the answer's bytes is
// compared with the last import's (CloudMenuVersion).
//
// Passes never overlap: asked for while one runs, one more pass runs after
// it, unless that one failed. They run when the network comes back (the
// first connection information counts as a return; a Retry-After still
// running is waited for), after each change of the orders (DatabaseService's
// orders listener; while a retry is planned the new rows wait for it), when
// set-aside rows are sent again (rowsReturned), and at the planned retry.
class SyncService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool online READ isOnline NOTIFY onlineChanged)
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)
    Q_PROPERTY(int retryDelay READ retryDelay WRITE setRetryDelay)
    Q_PROPERTY(int maxRetryDelay READ maxRetryDelay WRITE setMaxRetryDelay)
    Q_PROPERTY(int maxRetryAfter READ maxRetryAfter WRITE setMaxRetryAfter)
    Q_PROPERTY(int requestTimeout READ requestTimeout WRITE setRequestTimeout)
    Q_PROPERTY(int orderPassDelay READ orderPassDelay WRITE setOrderPassDelay)

public:
    static constexpr int kDefaultRetryDelayMs = 5000;
    static constexpr int kDefaultMaxRetryDelayMs = 5 * 60 * 1000;
    static constexpr int kDefaultMaxRetryAfterMs = 60 * 60 * 1000;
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
        bool menuUnchanged = false; // the menu was asked for and had not changed
    };

    // What the monitoring shows of a started service: why its last pass
    // ended early (empty when it went through) and when the next one is
    // planned (invalid: none).
    struct Status
    {
        QString lastError;
        QDateTime nextAttempt;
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

    // The status of the service started in this process on the database
    // file at `databasePath`; none when there is none. Any thread.
    static std::optional<Status> statusOf(const QString &databasePath);
    // Set-aside rows of the database file at `databasePath` were put back
    // in the queue: the service started on it runs a pass (on its own
    // thread; a Retry-After still running is waited for). Any thread.
    static void rowsReturned(const QString &databasePath);

    bool isOnline() const { return m_online; }
    bool isRunning() const { return m_running; }
    PassResult lastPass() const { return m_lastPass; }
    Status status() const;
    // Rows set aside, in the queue now.
    int setAsideCount();

    int retryDelay() const { return m_retryDelayMs; }
    void setRetryDelay(int ms) { m_retryDelayMs = m_nextRetryMs = ms; }
    int maxRetryDelay() const { return m_maxRetryDelayMs; }
    void setMaxRetryDelay(int ms) { m_maxRetryDelayMs = ms; }
    int maxRetryAfter() const { return m_maxRetryAfterMs; }
    void setMaxRetryAfter(int ms) { m_maxRetryAfterMs = ms; }
    int requestTimeout() const { return m_requestTimeoutMs; }
    void setRequestTimeout(int ms) { m_requestTimeoutMs = ms; }
    int orderPassDelay() const { return m_orderPassTimer.interval(); }
    void setOrderPassDelay(int ms) { m_orderPassTimer.setInterval(ms); }
    // The delay before the next retry, when one is planned.
    std::optional<int> plannedRetryMs() const;

    // Asks for a pass: nothing while offline; while a pass runs, one more
    // runs after it; while a Retry-After runs, at its end.
    Q_INVOKABLE void syncPendingOperations();

    // "Aucune connexion", "Ethernet (RJ45)", "WiFi".
    static QString connectionLabel(ConnectionType type);

    // The wait a "Retry-After" value asks for at `now`: a number of
    // seconds or an HTTP date; none when it is neither.
    static std::optional<qint64> retryAfterMs(const QByteArray &value, const QDateTime &now);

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
        QByteArray etag;
        QByteArray retryAfter;
    };

    void _initializeConnectivity();
    void _updateConnectionStatus(const NetworkConnectionInfo &info);
    void _rowsAdded();
    void _retryNow();
    QCoro::Task<> _runPasses();
    QCoro::Task<> _pass();
    QCoro::Task<> _syncPendingOrders();
    QCoro::Task<bool> _syncMenuUpdates();
    QCoro::Task<Answer> _send(QByteArray method, QString path, QByteArray body, QString key,
                              QByteArray ifNoneMatch);
    // Ends the pass on an answer that says the back-office or the link is
    // wrong.
    void _noteFailure(const QString &what, const Answer &answer);
    void _planRetry();
    void _setStatus(const QString &lastError, const QDateTime &nextAttempt);
    QUrl _urlOf(const QString &path) const;

    DatabaseService &m_database;
    QString m_databasePath; // canonical, once started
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
    QString m_passError;
    std::optional<qint64> m_passRetryAfterMs;
    PassResult m_lastPass;
    QTimer m_retryTimer;
    QTimer m_orderPassTimer;
    // Set by a Retry-After: no pass before it expires.
    QDeadlineTimer m_retryAfter;
    int m_retryDelayMs = kDefaultRetryDelayMs;
    int m_maxRetryDelayMs = kDefaultMaxRetryDelayMs;
    int m_maxRetryAfterMs = kDefaultMaxRetryAfterMs;
    int m_requestTimeoutMs = kDefaultRequestTimeoutMs;
    int m_nextRetryMs = kDefaultRetryDelayMs;
    mutable QMutex m_statusMutex;
    Status m_status;
};

} // namespace velmo
