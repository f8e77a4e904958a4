/*
 * Sends the waiting order operations to the back-office over HTTP, then fetches its menu and
 * imports it when it changed. configure has to succeed before start, which registers the service,
 * listens for stored orders and follows the network state. A restored connection, new rows, the
 * retry timer and returned rows all lead to syncPendingOperations, which lets one run of passes go
 * at a time. Each pass handles orders before the menu, and _planRetry then decides whether and
 * when to try again. The passes are coroutines that resume on the event loop, so they check that
 * the service still exists after a wait. The registry and the status have mutexes because other
 * threads may read them.
 */
#include "services/sync/sync_service.h"

#include "models/iso_time.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "platform/settings_store.h"
#include "services/database/database_service.h"
#include "services/sync/cloud_menu_import.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QTimeZone>
#include <exception>
#include <qcoro/qcoronetworkreply.h>

Q_LOGGING_CATEGORY(lcSync, "velmo.sync")

namespace velmo {

namespace {

// Waiting rows read at once during a pass.
constexpr int kBatchSize = 200;
// Seconds between two prunings of the sent rows.
constexpr qint64 kPruneIntervalSeconds = 3600;
// The shortest wait a Retry-After gives ("0", a date gone by): no pass
// follows a refusal at once.
constexpr int kMinRetryAfterMs = 1000;
// Characters of a refusal's body kept in the reason of a set-aside row.
constexpr int kReasonBodyLength = 200;

bool isSuccess(int status)
{
    return status >= 200 && status < 300;
}

// Answers that say the back-office or the link is wrong, whatever the row:
// no answer, a refused token or access, a time-out on the back-office's
// side, too many requests, a failure of the back-office, and anything that
// is neither a success nor a client error (a redirect is never followed).
bool endsPass(int status)
{
    if (status == 401 || status == 403 || status == 408 || status == 429)
        return true;
    // No answer (0), 304 and 503 all give true here and stop the pass, while 404 or 422 give false
    // and concern one row only.
    return !isSuccess(status) && !(status >= 400 && status < 500);
}

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QString nowText()
{
    return iso_time::format(Clock::instance().now());
}

QString refusal(int status, const QByteArray &body)
{
    QString reason = QStringLiteral("refused with HTTP %1").arg(status);
    // Collapsing the white space keeps the reason on one line in the log and the table, even for
    // an HTML error page.
    const QString text = QString::fromUtf8(body).simplified();
    if (!text.isEmpty())
        reason += QStringLiteral(": ") + text.left(kReasonBodyLength);
    return reason;
}

QString canonicalPath(const QString &path)
{
    // The canonical path is empty when the file does not exist, hence the fallback. Registration
    // and look-up both pass through here, so two spellings or a symbolic link of the same file
    // compare equal.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}

// The started services of this process.
QMutex s_registryMutex;
// Holds plain pointers, read and changed only under s_registryMutex. The destructor takes its
// service out, so a pointer found while holding the lock is still alive.
QList<SyncService *> s_registry;

} // namespace

SyncService::Settings SyncService::Settings::fromStore()
{
    const SettingsStore &store = SettingsStore::instance();
    Settings settings;
    settings.baseUrl =
        store.value(QString::fromLatin1(sync_queue::kBaseUrlSetting)).toString().trimmed();
    settings.token =
        store.value(QString::fromLatin1(sync_queue::kTokenSetting)).toString().trimmed();
    settings.caFile =
        store.value(QString::fromLatin1(sync_queue::kCaFileSetting)).toString().trimmed();
    return settings;
}

SyncService &SyncService::instance()
{
    // Allocated once and never deleted, so no destructor runs while other static objects are being
    // torn down.
    static SyncService *service =
        new SyncService(DatabaseService::instance(), NetworkAdapterService::instance());
    return *service;
}

SyncService::SyncService(DatabaseService &database, NetworkAdapterService &adapter, QObject *parent)
    : QObject(parent), m_database(database), m_adapter(adapter),
      m_client(new QNetworkAccessManager(this))
{
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &SyncService::_retryNow);
    m_orderPassTimer.setSingleShot(true);
    m_orderPassTimer.setInterval(kDefaultOrderPassDelayMs);
    connect(&m_orderPassTimer, &QTimer::timeout, this, &SyncService::_rowsAdded);
}

SyncService::~SyncService()
{
    {
        // Leaving the registry comes first: statusOf and rowsReturned hold this lock while they
        // use a service, so neither can reach one whose destruction has gone further.
        QMutexLocker lock(&s_registryMutex);
        s_registry.removeAll(this);
    }
    // The listener captures this and must not outlive the service.
    if (m_ordersListener)
        m_database.removeOrdersListener(m_ordersListener);
}

// Returns an empty text on success, otherwise the reason. The members are assigned only after
// every check has passed, but m_configured is cleared first, so a failed call also stops a service
// that was configured before.
QString SyncService::configure(const Settings &settings)
{
    m_configured = false;
    const QUrl url(settings.baseUrl, QUrl::StrictMode);
    if (settings.baseUrl.isEmpty())
        return QStringLiteral("no back-office address");
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("the back-office address is not a valid URL");
    const QString scheme = url.scheme().toLower();
    // The token and the orders never cross a network in clear.
    if (scheme != QLatin1String("https") &&
        !(scheme == QLatin1String("http") && isLoopbackHost(url.host()))) {
        return QStringLiteral("the back-office address must begin with https://");
    }
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    if (!settings.caFile.isEmpty()) {
        const QList<QSslCertificate> authorities =
            QSslCertificate::fromPath(settings.caFile, QSsl::Pem);
        if (authorities.isEmpty())
            return QStringLiteral("no certificate in %1").arg(settings.caFile);
        // The given authorities are added to the system's, so a back-office with a public
        // certificate still verifies.
        ssl.setCaCertificates(QSslConfiguration::systemCaCertificates() + authorities);
    }
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_ssl = ssl;
    m_baseUrl = url;
    // An empty token leaves this empty, and _send then adds no Authorization header.
    m_authorization = settings.token.isEmpty()
                          ? QByteArray()
                          : QByteArrayLiteral("Bearer ") + settings.token.toUtf8();
    m_configured = true;
    return {};
}

void SyncService::start()
{
    // A second call would register the service and its listener twice. Without a valid
    // configuration nothing starts, and start can be called again later.
    if (m_started || !m_configured)
        return;
    m_started = true;
    try {
        // The index only speeds up the queries, so a failure is logged and the start goes on.
        sync_queue::createOrderIndex(m_database.database());
    } catch (const std::exception &error) {
        qCWarning(lcSync).noquote()
            << "the queue's index by order cannot be made:" << errorText(error);
    }
    // Set before the service enters the registry, because other threads compare this path under
    // the registry's lock.
    m_databasePath = canonicalPath(m_database.filePath());
    {
        QMutexLocker lock(&s_registryMutex);
        s_registry.append(this);
    }
    // Every stored order and status change may have added a row. A burst
    // of changes gives one pass, after the timer's delay.
    m_ordersListener = m_database.addOrdersListener([this] {
        // A running timer is not restarted, so a steady stream of orders cannot keep pushing the
        // pass back.
        if (!m_orderPassTimer.isActive())
            m_orderPassTimer.start();
    });
    // Comes last because it can start the first pass at once.
    _initializeConnectivity();
}

std::optional<SyncService::Status> SyncService::statusOf(const QString &databasePath)
{
    const QString path = canonicalPath(databasePath);
    // The lock is held until the status has been copied, which keeps the service alive meanwhile.
    // The status lock is taken inside this one; taking them in the other order elsewhere could
    // deadlock.
    QMutexLocker lock(&s_registryMutex);
    for (SyncService *service : std::as_const(s_registry)) {
        if (service->m_databasePath == path)
            return service->status();
    }
    return std::nullopt;
}

void SyncService::rowsReturned(const QString &databasePath)
{
    const QString path = canonicalPath(databasePath);
    QMutexLocker lock(&s_registryMutex);
    for (SyncService *service : std::as_const(s_registry)) {
        if (service->m_databasePath != path)
            continue;
        // On the service's own thread; dropped if it goes first.
        QMetaObject::invokeMethod(
            service,
            [service] {
                qCInfo(lcSync) << "Set-aside rows sent again: starting sync";
                service->syncPendingOperations();
            },
            Qt::QueuedConnection);
    }
}

SyncService::Status SyncService::status() const
{
    QMutexLocker lock(&m_statusMutex);
    return m_status;
}

void SyncService::_setStatus(const QString &lastError, const QDateTime &nextAttempt)
{
    QMutexLocker lock(&m_statusMutex);
    m_status.lastError = lastError;
    m_status.nextAttempt = nextAttempt;
}

void SyncService::_initializeConnectivity()
{
    connect(&m_adapter, &NetworkAdapterService::connectionChanged, this,
            &SyncService::_updateConnectionStatus);
    // The signal reports changes only, so the present state is fed in by hand. Connecting first
    // means that a change in between is not lost.
    _updateConnectionStatus(m_adapter.getConnectionInfo());
}

QString SyncService::connectionLabel(ConnectionType type)
{
    switch (type) {
    case ConnectionType::ethernet:
        return QStringLiteral("Ethernet (RJ45)");
    case ConnectionType::wifi:
        return QStringLiteral("WiFi");
    case ConnectionType::none:
        break;
    }
    return QStringLiteral("Aucune connexion");
}

void SyncService::_updateConnectionStatus(const NetworkConnectionInfo &info)
{
    const bool wasOnline = m_online;
    m_online = info.isConnected;
    // Only a change between offline and online counts: going from WiFi to Ethernet while connected
    // starts nothing.
    if (!wasOnline && m_online) {
        qCInfo(lcSync).noquote() << QStringLiteral("Connection restored (") +
                                        connectionLabel(info.connectionType) +
                                        QStringLiteral(") - starting sync");
        emit onlineChanged();
        m_menuWanted = true;
        // The link was down: the back-off starts again, but a wait the
        // back-office asked for still holds.
        m_retryTimer.stop();
        // Only the back-off is reset. m_retryAfter is left alone, and syncPendingOperations checks
        // it next.
        m_nextRetryMs = m_retryDelayMs;
        syncPendingOperations();
    } else if (wasOnline && !m_online) {
        qCWarning(lcSync) << "Connection lost: synchronisation paused until it comes back";
        m_retryTimer.stop();
        // The last error stays visible while offline, but no attempt is planned any more.
        _setStatus(status().lastError, {});
        emit onlineChanged();
    }
}

std::optional<int> SyncService::plannedRetryMs() const
{
    if (!m_retryTimer.isActive())
        return std::nullopt;
    // This is the whole delay the timer was started with, not the time left.
    return m_retryTimer.interval();
}

int SyncService::setAsideCount()
{
    return sync_queue::count(m_database.database(), sync_queue::State::setAside);
}

void SyncService::syncPendingOperations()
{
    if (!m_online || !m_configured)
        return;
    // A second run alongside the first would send the same waiting rows twice. The flag makes
    // _runPasses go round once more instead.
    if (m_running) {
        m_passAgain = true;
        return;
    }
    if (!m_retryAfter.hasExpired()) {
        // The back-office said when: the retry planned for then takes
        // these rows too.
        if (!m_retryTimer.isActive()) {
            // Reached when the timer was stopped, by a lost link for example, before the requested
            // wait was over. If 60 s were asked for and 20 s have gone, the timer is started for
            // the remaining 40 s.
            const int delay = int(qMax<qint64>(m_retryAfter.remainingTime(), 0));
            m_retryTimer.start(delay);
            _setStatus(status().lastError, Clock::instance().now().addMSecs(delay));
        }
        return;
    }
    // A direct request does not wait for the back-off; the planned retry is replaced by this run.
    m_retryTimer.stop();
    _runPasses();
}

void SyncService::_rowsAdded()
{
    // While the back-office fails, new rows wait for the planned retry.
    if (m_retryTimer.isActive())
        return;
    syncPendingOperations();
}

void SyncService::_retryNow()
{
    // A default deadline counts as expired. Without this, a timer firing slightly early would find
    // the wait unfinished and plan it again instead of sending.
    m_retryAfter = QDeadlineTimer();
    syncPendingOperations();
}

QCoro::Task<> SyncService::_runPasses()
{
    // The service can be destroyed while a pass is waiting for the network. The guard then becomes
    // null, and no member may be touched after that.
    QPointer<SyncService> guard(this);
    // Set before the first suspension, so that a request arriving during the pass sees it.
    m_running = true;
    emit runningChanged();
    do {
        m_passAgain = false;
        co_await _pass();
        if (!guard)
            co_return;
        emit passFinished();
        // A failed pass leaves the rows asked for meanwhile to the retry.
    } while (m_passAgain && m_online && !m_lastPass.failed);
    // Cleared before the retry is planned: a slot of retryPlanned that asks for a sync then starts
    // a run, instead of setting m_passAgain after the loop that reads it has ended.
    m_running = false;
    _planRetry();
    emit runningChanged();
}

void SyncService::_planRetry()
{
    // A menu still wanted counts as unfinished work even when the orders went through. With
    // nothing left to do, the back-off returns to its first delay.
    if (!m_online || !(m_lastPass.failed || m_menuWanted)) {
        m_nextRetryMs = m_retryDelayMs;
        _setStatus(m_passError, {});
        return;
    }
    int delay = m_nextRetryMs;
    if (m_passRetryAfterMs) {
        // What the back-office asked for, within bounds.
        const qint64 least = kMinRetryAfterMs;
        // Keeps the upper bound from falling below the lower one, as qBound requires. A
        // Retry-After of "0" thus gives 1000 ms.
        const qint64 most = qMax(m_maxRetryAfterMs, kMinRetryAfterMs);
        delay = int(qBound(least, *m_passRetryAfterMs, most));
        // The deadline is kept apart from the timer, so the wait survives a lost link that stops
        // the timer. The back-off does not grow in this case.
        m_retryAfter = QDeadlineTimer(delay);
    } else {
        // Doubles the wait for the next failure up to the maximum: a first delay of 5 s with a
        // maximum of 60 s gives 5, 10, 20, 40, then 60 s. A delay of 0 is counted as 1 ms, since
        // doubling 0 would never grow.
        m_nextRetryMs = qMin(qMax(delay, 1) * 2, qMax(m_maxRetryDelayMs, m_retryDelayMs));
    }
    m_retryTimer.start(delay);
    _setStatus(m_passError, Clock::instance().now().addMSecs(delay));
    qCInfo(lcSync) << "Rows left waiting: next try in" << delay << "ms";
    emit retryPlanned(delay);
}

// Marks the running pass as failed, which makes _planRetry plan another one. A status of 0 means
// that no HTTP answer came, and the text is then the network error.
void SyncService::_noteFailure(const QString &what, const Answer &answer)
{
    const QString error =
        answer.status == 0 ? answer.error : QStringLiteral("HTTP %1").arg(answer.status);
    qCCritical(lcSync).noquote() << what + QStringLiteral(": ") + error;
    m_pass.failed = true;
    m_passError = error;
    m_passRetryAfterMs.reset();
    if (answer.status != 0 && !answer.retryAfter.isEmpty()) {
        // An unreadable value leaves this unset, and the ordinary back-off applies.
        m_passRetryAfterMs = retryAfterMs(answer.retryAfter, Clock::instance().now());
        if (!m_passRetryAfterMs)
            qCWarning(lcSync).noquote()
                << "Retry-After not understood:" << QString::fromLatin1(answer.retryAfter);
    }
}

std::optional<qint64> SyncService::retryAfterMs(const QByteArray &value, const QDateTime &now)
{
    const QByteArray text = value.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool isNumber = true;
    // Only digits count as a number: "-5" or "1.5" goes on to the date formats, fits none and
    // gives nullopt.
    for (char c : text)
        isNumber = isNumber && c >= '0' && c <= '9';
    if (isNumber) {
        // Anything beyond a day is as good as a day: the wait is bounded
        // anyway.
        const qint64 seconds = text.size() > 6 ? 86400 : qMin(text.toLongLong(), qint64(86400));
        // "120" gives 120000 ms, and "999999" is cut to 86400 s. Texts longer than six digits are
        // not converted at all, so their length cannot overflow.
        return seconds * 1000;
    }
    // An HTTP date: "Sun, 06 Nov 1994 08:49:37 GMT" (also read as RFC 2822).
    QDateTime date = QLocale::c().toDateTime(QString::fromLatin1(text),
                                             QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    // GMT is matched as plain text, so the parsed date is in local time. Setting the zone keeps
    // the clock reading, 08:49:37, and declares it UTC instead of shifting it.
    if (date.isValid())
        date.setTimeZone(QTimeZone::utc());
    else
        date = QDateTime::fromString(QString::fromLatin1(text), Qt::RFC2822Date);
    if (!date.isValid())
        return std::nullopt;
    // A date gone by gives 0; one 90 s ahead gives 90000.
    return qMax<qint64>(now.msecsTo(date), 0);
}

QCoro::Task<> SyncService::_pass()
{
    QPointer<SyncService> guard(this);
    // The results are gathered in m_pass and copied to m_lastPass at the end, so m_lastPass
    // describes a finished pass.
    m_pass = {};
    m_passError.clear();
    m_passRetryAfterMs.reset();
    qCInfo(lcSync) << "Synchronisation started";
    try {
        // Pruning reads every sent row: once an hour is enough.
        const QDateTime now = Clock::instance().now();
        // The last test covers a clock set back: without it, pruning would stop until the clock
        // had caught up with m_lastPrune.
        if (!m_lastPrune.isValid() || m_lastPrune.secsTo(now) >= kPruneIntervalSeconds ||
            now < m_lastPrune) {
            m_lastPrune = now;
            const QString cutoff = iso_time::format(now.addDays(-sync_queue::kKeepSentDays));
            if (const int pruned = sync_queue::pruneSentBefore(m_database.database(), cutoff))
                qCInfo(lcSync) << "Pruned" << pruned << "rows sent before" << cutoff;
        }
        co_await _syncPendingOrders();
        if (!guard)
            co_return;
        // The menu once per return of the network, when the back-office
        // answered the orders.
        if (m_menuWanted && !m_pass.failed && m_online) {
            // True means that the back-office answered, even if its menu could not be imported. It
            // is false when the service was destroyed during the wait, so m_menuWanted is not
            // touched before the guard is checked.
            if (co_await _syncMenuUpdates())
                m_menuWanted = false;
            if (!guard)
                co_return;
        }
    } catch (const std::exception &error) {
        // A database failure ends up here and counts as a failed pass, so the rows still waiting
        // are tried again after the back-off.
        m_pass.failed = true;
        m_passError = errorText(error);
        qCCritical(lcSync).noquote() << QStringLiteral("Sync failed: ") + errorText(error);
    }
    qCInfo(lcSync).noquote() << QStringLiteral("Synchronisation ended: %1 sent, %2 set aside%3")
                                    .arg(m_pass.sent)
                                    .arg(m_pass.setAside)
                                    .arg(m_pass.failed ? QStringLiteral(", rows waiting")
                                                       : QString());
    m_lastPass = m_pass;
}

QCoro::Task<> SyncService::_syncPendingOrders()
{
    QPointer<SyncService> guard(this);
    // Moves past each row handled, so no row is read twice in a pass. Rows added meanwhile have
    // higher ids and are found by a later read.
    qint64 after = 0;
    // Orders whose rows were set aside during this pass: their later rows
    // read in the same batch went with them.
    QSet<QString> setAsideOrders;

    auto setAside = [this, &setAsideOrders](const sync_queue::Row &row, const QString &reason) {
        const int later = sync_queue::setAside(m_database.database(), row.id, reason);
        setAsideOrders.insert(row.recordId);
        // Counts the row itself and those that went with it: a refused row with two later ones
        // adds 3.
        m_pass.setAside += 1 + later;
        QString line = QStringLiteral("Cloud sync: row %1 (%2 of order %3) set aside: %4")
                           .arg(row.id)
                           .arg(row.operation, row.recordId, reason);
        if (later > 0)
            line += QStringLiteral(" (with %1 later rows of the order)").arg(later);
        qCWarning(lcSync).noquote() << line;
        consoleLine(line);
    };

    for (;;) {
        const QList<sync_queue::Row> rows =
            sync_queue::waitingRows(m_database.database(), after, kBatchSize);
        if (rows.isEmpty())
            co_return;

        for (const sync_queue::Row &row : rows) {
            after = row.id;
            // This copy was read before the earlier row was set aside and still looks waiting.
            // Sending it could bring a status change to the back-office before its order.
            if (setAsideOrders.contains(row.recordId) && !row.blockedBy)
                continue; // set aside with an earlier row of this batch
            if (row.blockedBy) {
                // A row written after an earlier one of its order was set aside joins it without
                // being sent. If row 5 was refused with HTTP 422, the reason reads "set aside
                // after row 5 was refused: refused with HTTP 422".
                setAside(row, sync_queue::followerReason(row.blockedBy, row.blockedReason));
                continue;
            }
            QJsonParseError parseError;
            // Parsed only as a check: what is sent is the stored text, so each repeat under one
            // key has the same body.
            QJsonDocument::fromJson(row.data.toUtf8(), &parseError);
            if (parseError.error != QJsonParseError::NoError) {
                setAside(row,
                         QStringLiteral("its data is not JSON (%1)").arg(parseError.errorString()));
                continue;
            }

            QByteArray method;
            QString path;
            if (row.operation == QLatin1String(sync_queue::kInsert)) {
                method = "POST";
                path = QStringLiteral("/orders");
            } else if (row.operation == QLatin1String(sync_queue::kUpdate)) {
                method = "PUT";
                // Encoding the id keeps it one part of the path: a slash in it becomes %2F.
                path = QStringLiteral("/orders/") +
                       QString::fromLatin1(QUrl::toPercentEncoding(row.recordId));
            } else {
                // Nothing the back-office takes: done without a send.
                sync_queue::markSent(m_database.database(), row.id, nowText());
                ++m_pass.skipped;
                qCWarning(lcSync).noquote()
                    << QStringLiteral("Unknown operation \"%1\" of order %2: not sent")
                           .arg(row.operation, row.recordId);
                continue;
            }

            // The next row is sent only after this one is answered, which keeps the queue's order
            // at the back-office. The batch lives in the coroutine's frame, so row stays valid
            // across the wait.
            const Answer answer =
                co_await _send(method, path, row.data.toUtf8(), row.idempotencyKey, {});
            if (!guard)
                co_return;
            if (isSuccess(answer.status)) {
                // Marked only once accepted. If the program stops before this write, the row is
                // still waiting and is sent again with the same key.
                sync_queue::markSent(m_database.database(), row.id, nowText());
                ++m_pass.sent;
                qCDebug(lcSync).noquote() << QStringLiteral("Synced order: ") + row.recordId;
                continue;
            }
            if (!endsPass(answer.status)) {
                // The back-office refused this row itself, with 422 for example, so it must not
                // hold up the other orders.
                setAside(row, refusal(answer.status, answer.body));
                continue;
            }
            // With a failure such as 503 the following rows would fare no better. This row and
            // those after it stay waiting for the retry.
            _noteFailure(QStringLiteral("Failed to sync order ") + row.recordId, answer);
            co_return;
        }
    }
}

QCoro::Task<bool> SyncService::_syncMenuUpdates()
{
    QPointer<SyncService> guard(this);
    // A user name or password in the address stays out of the settings store.
    const QString source = m_baseUrl.toString(QUrl::RemoveUserInfo);
    const CloudMenuVersion last = CloudMenuVersion::load(source);
    const QString path = QStringLiteral("/menu");
    // An empty ETag sends no If-None-Match header, so the whole menu is asked for.
    const Answer answer = co_await _send("GET", path, {}, {}, last.etag);
    if (!guard)
        co_return false;
    // endsPass counts 304 as a failure because it is neither a success nor a client error; here it
    // is the expected answer for an unchanged menu.
    if (endsPass(answer.status) && answer.status != 304) {
        _noteFailure(QStringLiteral("Failed to sync menu updates"), answer);
        co_return false;
    }
    if (answer.status == 304) {
        m_pass.menuUnchanged = true;
        qCInfo(lcSync) << "Menu unchanged since the last import (304)";
        co_return true;
    }
    // A failure in this block is logged without failing the pass, so a bad menu brings no retries
    // of its own.
    try {
        if (!isSuccess(answer.status))
            throw std::runtime_error(QStringLiteral("HTTP %1").arg(answer.status).toStdString());
        const QByteArray hash = CloudMenuVersion::hashOf(answer.body);
        // Catches an unchanged menu that came with a full answer instead of a 304, and avoids
        // another import.
        if (last.matches(answer.etag, hash)) {
            m_pass.menuUnchanged = true;
            qCInfo(lcSync) << "Menu unchanged since the last import";
            co_return true;
        }
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(answer.body, &parseError);
        if (parseError.error != QJsonParseError::NoError || !document.isObject())
            throw std::runtime_error("the menu is not a JSON object");
        const CloudMenuImportResult result = CloudMenuImport(m_database).apply(document.object());
        // Saved only after the import succeeded. When apply throws, the earlier version stays
        // recorded, so this menu is not taken for one already imported.
        CloudMenuVersion::save(source, {answer.etag, hash, nowText()});
        m_pass.menuImported = true;
        qCInfo(lcSync).noquote() << QStringLiteral("Menu updated: %1 categories, %2 products")
                                        .arg(result.categories)
                                        .arg(result.products);
    } catch (const std::exception &error) {
        qCCritical(lcSync).noquote()
            << QStringLiteral("Failed to sync menu updates: ") + errorText(error);
    }
    // Also reached after a failed import: the menu is then asked for again when the connection
    // next returns, not at the next pass.
    co_return true;
}

// `path` is percent-encoded where a part needs it.
QUrl SyncService::_urlOf(const QString &path) const
{
    QUrl url = m_baseUrl;
    // Taken in encoded form and set again in tolerant mode, so percent sequences already there are
    // not encoded twice. A base path of /api/ with /orders gives /api/orders.
    QString base = url.path(QUrl::FullyEncoded);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    url.setPath(base + path, QUrl::TolerantMode);
    // A query or fragment in the configured address would otherwise follow every request.
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

// The parameters are taken by value so that the coroutine owns them during the wait; a reference
// to a caller's temporary could dangle.
QCoro::Task<SyncService::Answer> SyncService::_send(QByteArray method, QString path,
                                                    QByteArray body, QString key,
                                                    QByteArray ifNoneMatch)
{
    QNetworkRequest request(_urlOf(path));
    request.setTransferTimeout(m_requestTimeoutMs);
    // A redirect could carry the token to another host: never followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // A loopback address over plain http needs no TLS settings.
    if (m_baseUrl.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        request.setSslConfiguration(m_ssl);
    request.setRawHeader("Accept", "application/json");
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (!m_authorization.isEmpty())
        request.setRawHeader("Authorization", m_authorization);
    if (!key.isEmpty())
        request.setRawHeader("Idempotency-Key", key.toLatin1());
    if (!ifNoneMatch.isEmpty())
        request.setRawHeader("If-None-Match", ifNoneMatch);

    qCDebug(lcSync).noquote() << QStringLiteral("Request: ") + QString::fromLatin1(method) +
                                     QLatin1Char(' ') + path;
    QNetworkReply *reply = method == "GET" ? m_client->get(request)
                                           : m_client->sendCustomRequest(request, method, body);
    co_await reply;

    Answer answer;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt also reports an error for answers such as 404 or 503, so the presence of a status, not
    // error(), tells whether the back-office answered. The body of a refusal is thus kept for its
    // reason.
    if (status.isValid()) {
        answer.status = status.toInt();
        answer.body = reply->readAll();
        answer.etag = reply->rawHeader("ETag").trimmed();
        answer.retryAfter = reply->rawHeader("Retry-After");
        qCDebug(lcSync).noquote() << QStringLiteral("Response: %1 ").arg(answer.status) + path;
    } else {
        // A transfer time-out can show as either of these two errors, and both get the same text.
        answer.error = reply->error() == QNetworkReply::OperationCanceledError ||
                               reply->error() == QNetworkReply::TimeoutError
                           ? QStringLiteral("no answer within %1 ms").arg(m_requestTimeoutMs)
                           : reply->errorString();
        qCCritical(lcSync).noquote() << QStringLiteral("Error: ") + answer.error;
    }
    // The reply belongs to the long-lived manager and would pile up there. It is deleted later
    // because the coroutine may be resumed from the reply's own signal.
    reply->deleteLater();
    co_return answer;
}

} // namespace velmo
