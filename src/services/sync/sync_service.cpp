/*
 * Drives the cloud synchronisation as a chain of coroutines on the Qt event loop. The network
 * signal, the orders listener and two timers lead to syncPendingOperations(), which starts
 * _runPasses() or, while one runs, asks it for another round. A pass prunes, sends the waiting
 * rows one at a time through _send(), then may fetch the menu; _planRetry() decides afterwards
 * whether a timer brings the next one. m_running keeps passes apart, m_pass collects the figures
 * of the current one, and m_menuWanted stays set across failed passes. configure() has to succeed
 * before start() has an effect.
 */
#include "services/sync/sync_service.h"

#include "models/iso_time.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "platform/settings_store.h"
#include "services/database/database_service.h"
#include "services/sync/cloud_menu_import.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QSslCertificate>
#include <exception>
#include <qcoro/qcoronetworkreply.h>

Q_LOGGING_CATEGORY(lcSync, "velmo.sync")

namespace velmo {

namespace {

// Waiting rows read at once during a pass.
constexpr int kBatchSize = 200;
// 5xx answers without a success in between that end a pass.
constexpr int kServerErrorsEndingPass = 2;
// Seconds between two prunings of the sent rows.
constexpr qint64 kPruneIntervalSeconds = 3600;
// Characters of a refusal's body kept in the reason of a set-aside row.
constexpr int kReasonBodyLength = 200;

bool isSuccess(int status)
{
    return status >= 200 && status < 300;
}

// Answers that say the row itself cannot be taken, whatever is retried.
bool refusesRow(int status)
{
    return status == 400 || status == 409 || status == 413 || status == 422;
}

bool isServerError(int status)
{
    return status >= 500 && status < 600;
}

// The name is not looked up: QHostAddress is null for anything but an IP literal, so a host name
// other than localhost is refused even if it resolves to this machine.
bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// sent_at is written in the same format as the pruning cutoff, which SQL compares with it as text.
QString nowText()
{
    return iso_time::format(Clock::instance().now());
}

// simplified() folds line breaks and runs of spaces, so the reason stays on one line in the log
// and the table. With an empty body it is just "refused with HTTP 422".
QString refusal(int status, const QByteArray &body)
{
    QString reason = QStringLiteral("refused with HTTP %1").arg(status);
    const QString text = QString::fromUtf8(body).simplified();
    if (!text.isEmpty())
        reason += QStringLiteral(": ") + text.left(kReasonBodyLength);
    return reason;
}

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

// The object is created on first use and never deleted, so its destructor does not run at program
// exit.
SyncService &SyncService::instance()
{
    static SyncService *service =
        new SyncService(DatabaseService::instance(), NetworkAdapterService::instance());
    return *service;
}

SyncService::SyncService(DatabaseService &database, NetworkAdapterService &adapter, QObject *parent)
    : QObject(parent), m_database(database), m_adapter(adapter),
      m_client(new QNetworkAccessManager(this))
{
    // Both timers fire once and lead to the same entry point. The retry timer gets its interval
    // from _planRetry() at each start.
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &SyncService::syncPendingOperations);
    m_orderPassTimer.setSingleShot(true);
    m_orderPassTimer.setInterval(kDefaultOrderPassDelayMs);
    connect(&m_orderPassTimer, &QTimer::timeout, this, &SyncService::syncPendingOperations);
}

SyncService::~SyncService()
{
    // The listener captures this, so it must not outlive the service. 0 means that start()
    // registered none.
    if (m_ordersListener)
        m_database.removeOrdersListener(m_ordersListener);
}

// Returns an empty string on success. m_configured is cleared first, so each early return leaves
// passes disabled, and the address, token and TLS settings are replaced only after all the checks
// have passed.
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
        // setCaCertificates() replaces the whole list, so the system's authorities have to be
        // added back for a publicly signed certificate to be accepted.
        ssl.setCaCertificates(QSslConfiguration::systemCaCertificates() + authorities);
    }
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_ssl = ssl;
    m_baseUrl = url;
    // An empty value makes _send() leave out the Authorization header.
    m_authorization = settings.token.isEmpty()
                          ? QByteArray()
                          : QByteArrayLiteral("Bearer ") + settings.token.toUtf8();
    m_configured = true;
    return {};
}

void SyncService::start()
{
    if (m_started || !m_configured)
        return;
    m_started = true;
    // Every stored order and status change may have added a row. A burst
    // of changes gives one pass, after the timer's delay.
    m_ordersListener = m_database.addOrdersListener([this] {
        // A running timer is not restarted, so a steady flow of changes cannot keep postponing the
        // pass. With the default 300 ms, changes at 0, 100 and 250 ms give one pass at 300 ms; a
        // change at 310 ms starts a new wait.
        if (!m_orderPassTimer.isActive())
            m_orderPassTimer.start();
    });
    _initializeConnectivity();
}

void SyncService::_initializeConnectivity()
{
    // Connected before the current state is read, so no change falls between the two. Hearing the
    // same state twice does no harm, as only transitions are acted on.
    connect(&m_adapter, &NetworkAdapterService::connectionChanged, this,
            &SyncService::_updateConnectionStatus);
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

// Acts only when isConnected flips: a move from Ethernet to WiFi without a loss in between starts
// nothing. m_online begins false, which is why a first report of being connected counts as a
// return.
void SyncService::_updateConnectionStatus(const NetworkConnectionInfo &info)
{
    const bool wasOnline = m_online;
    m_online = info.isConnected;
    if (!wasOnline && m_online) {
        qCInfo(lcSync).noquote() << QStringLiteral("Connection restored (") +
                                        connectionLabel(info.connectionType) +
                                        QStringLiteral(") - starting sync");
        emit onlineChanged();
        // Set before the pass is asked for, so that this pass already fetches the menu.
        m_menuWanted = true;
        m_retryTimer.stop();
        // A return of the network starts the back-off afresh, whatever delay earlier failures had
        // reached.
        m_nextRetryMs = m_retryDelayMs;
        syncPendingOperations();
    } else if (wasOnline && !m_online) {
        qCWarning(lcSync) << "Connection lost: synchronisation paused until it comes back";
        // A pass under way is not cancelled: its request ends by itself, and _runPasses() then
        // sees m_online false and stops.
        m_retryTimer.stop();
        emit onlineChanged();
    }
}

std::optional<int> SyncService::plannedRetryMs() const
{
    if (!m_retryTimer.isActive())
        return std::nullopt;
    // The full delay the timer was started with, not the time that remains.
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
    // Any number of requests during a pass add up to one more round.
    if (m_running) {
        m_passAgain = true;
        return;
    }
    // This pass takes the place of the planned retry; _planRetry() sets a new one if it is needed.
    m_retryTimer.stop();
    // The returned task is dropped on purpose: a QCoro task starts at once and its coroutine runs
    // on without an owner.
    _runPasses();
}

QCoro::Task<> SyncService::_runPasses()
{
    m_running = true;
    emit runningChanged();
    do {
        // Cleared before the pass, not after it, so a request that arrives while it runs is kept
        // for the loop test.
        m_passAgain = false;
        co_await _pass();
        // m_running is still true here: a slot that asks for a pass sets m_passAgain, and the loop
        // picks it up.
        emit passFinished();
    } while (m_passAgain && m_online);
    m_running = false;
    // Planned before runningChanged, so a slot that sees the service idle can already read
    // plannedRetryMs().
    _planRetry();
    emit runningChanged();
}

// Called when the rounds are over. Offline, no retry is planned, as the return of the network
// starts a pass itself. A menu still wanted is a reason to retry even when no order row waits.
void SyncService::_planRetry()
{
    if (!m_online || !(m_lastPass.failed || m_menuWanted)) {
        m_nextRetryMs = m_retryDelayMs;
        return;
    }
    const int delay = m_nextRetryMs;
    m_retryTimer.start(delay);
    qCInfo(lcSync) << "Rows left waiting: next try in" << delay << "ms";
    // With the defaults the delays are 5, 10, 20, 40, 80, 160 and then 300 s, since 320 exceeds
    // the limit. qMax(delay, 1) lets a delay of 0 grow, and the outer qMax keeps a limit set below
    // retryDelay from shortening it.
    m_nextRetryMs = qMin(qMax(delay, 1) * 2, qMax(m_maxRetryDelayMs, m_retryDelayMs));
    emit retryPlanned(delay);
}

// An exception from the steps inside the try block marks the pass as failed instead of leaving the
// coroutine, so _runPasses() still reaches the line that clears m_running.
QCoro::Task<> SyncService::_pass()
{
    m_pass = {};
    qCInfo(lcSync) << "Synchronisation started";
    try {
        // Pruning reads every sent row: once an hour is enough.
        const QDateTime now = Clock::instance().now();
        // The time is held in memory only, so the first pass of each run prunes. The last test
        // covers a clock that was set back: without it, pruning would pause until the old time was
        // reached again.
        if (!m_lastPrune.isValid() || m_lastPrune.secsTo(now) >= kPruneIntervalSeconds ||
            now < m_lastPrune) {
            // Noted before the delete: if that throws, this pass ends without sending, but the
            // retry skips the pruning and gets to the orders.
            m_lastPrune = now;
            const QString cutoff = iso_time::format(now.addDays(-sync_queue::kKeepSentDays));
            if (const int pruned = sync_queue::pruneSentBefore(m_database.database(), cutoff))
                qCInfo(lcSync) << "Pruned" << pruned << "rows sent before" << cutoff;
        }
        co_await _syncPendingOrders();
        // The menu once per return of the network, when the back-office
        // answered the orders.
        if (m_menuWanted && !m_pass.failed && m_online) {
            // True means that the back-office answered, even with a menu that could not be used;
            // false keeps m_menuWanted set and leads to a retry.
            if (co_await _syncMenuUpdates())
                m_menuWanted = false;
            else
                m_pass.failed = true;
        }
    } catch (const std::exception &error) {
        m_pass.failed = true;
        qCCritical(lcSync).noquote() << QStringLiteral("Sync failed: ") + errorText(error);
    }
    qCInfo(lcSync).noquote() << QStringLiteral("Synchronisation ended: %1 sent, %2 set aside%3")
                                    .arg(m_pass.sent)
                                    .arg(m_pass.setAside)
                                    .arg(m_pass.failed ? QStringLiteral(", rows waiting")
                                                       : QString());
    // Copied only now, so lastPass() does not show the figures of a pass half done.
    m_lastPass = m_pass;
}

// Reads batch after batch until none is left or an answer ends the pass. An order enters at most
// one of the two sets, because its later rows are no longer sent once it is in either. Errors of
// the database while a row is being marked go up to _pass().
QCoro::Task<> SyncService::_syncPendingOrders()
{
    QSet<QString> waitingOrders;  // an earlier row of the order waits
    QSet<QString> setAsideOrders; // an earlier row of the order was set aside
    std::optional<sync_queue::Row> after;
    int serverErrors = 0;

    // The table is written first: if that throws, neither the set nor the count claims a row that
    // is still waiting.
    auto setAside = [this, &setAsideOrders](const sync_queue::Row &row, const QString &reason) {
        sync_queue::setAside(m_database.database(), row.id, reason);
        setAsideOrders.insert(row.recordId);
        ++m_pass.setAside;
        const QString line = QStringLiteral("Cloud sync: %1 of order %2 set aside: %3")
                                 .arg(row.operation, row.recordId, reason);
        qCWarning(lcSync).noquote() << line;
        consoleLine(line);
    };

    for (;;) {
        QList<sync_queue::Row> rows;
        try {
            rows = sync_queue::waitingRows(m_database.database(), after, kBatchSize);
        } catch (const std::exception &error) {
            m_pass.failed = true;
            qCCritical(lcSync).noquote()
                << QStringLiteral("Error syncing pending orders: ") + errorText(error);
            co_return;
        }
        // 450 waiting rows are read as 200, 200, 50 and a last empty batch.
        if (rows.isEmpty())
            co_return;

        for (const sync_queue::Row &row : std::as_const(rows)) {
            // Moves on before any test can skip the row. Rows left waiting keep synced = 0, so
            // without this step the next batch would return them again and the loop might not end.
            after = row;
            if (waitingOrders.contains(row.recordId))
                continue;
            if (setAsideOrders.contains(row.recordId)) {
                setAside(row, QStringLiteral("an earlier operation of this order was set aside"));
                continue;
            }
            QJsonParseError parseError;
            // Parsed only as a check; what is sent is the stored text, not a rewritten document.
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
                // Encoded so that the id stays a single path segment: "A/7" becomes "A%2F7".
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

            // The pass waits here for the answer, so one request is out at a time. If the
            // back-office took the row but its answer was lost, the row stays waiting and the next
            // send repeats the same key.
            const Answer answer =
                co_await _send(method, path, row.data.toUtf8(), row.idempotencyKey);
            if (isSuccess(answer.status)) {
                sync_queue::markSent(m_database.database(), row.id, nowText());
                ++m_pass.sent;
                // Only a success resets the count; a refusal does not. 503, 422, 500 ends the pass
                // at the 500, while 503, 200, 500 lets it go on.
                serverErrors = 0;
                qCDebug(lcSync).noquote() << QStringLiteral("Synced order: ") + row.recordId;
                continue;
            }
            if (refusesRow(answer.status)) {
                setAside(row, refusal(answer.status, answer.body));
                continue;
            }
            const QString error =
                answer.status == 0 ? answer.error : QStringLiteral("HTTP %1").arg(answer.status);
            qCCritical(lcSync).noquote() << QStringLiteral("Failed to sync order ") + row.recordId +
                                                QStringLiteral(": ") + error;
            m_pass.failed = true;
            waitingOrders.insert(row.recordId);
            // The count is raised only for a 5xx. Any other status that gets here, a redirect
            // included, ends the pass at the first one.
            if (isServerError(answer.status) && ++serverErrors < kServerErrorsEndingPass)
                continue;
            co_return;
        }
    }
}

// Returns false only when a later try may help: no answer or a 5xx. A 404 or a menu that cannot be
// imported is logged and returns true, so it is not asked for again until the network next
// returns.
QCoro::Task<bool> SyncService::_syncMenuUpdates()
{
    const Answer answer = co_await _send("GET", QStringLiteral("/menu"), {}, {});
    if (answer.status == 0 || isServerError(answer.status)) {
        const QString error =
            answer.status == 0 ? answer.error : QStringLiteral("HTTP %1").arg(answer.status);
        qCCritical(lcSync).noquote() << QStringLiteral("Failed to sync menu updates: ") + error;
        co_return false;
    }
    try {
        // Thrown only to share the logging of the catch below.
        if (!isSuccess(answer.status))
            throw std::runtime_error(QStringLiteral("HTTP %1").arg(answer.status).toStdString());
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(answer.body, &parseError);
        if (parseError.error != QJsonParseError::NoError || !document.isObject())
            throw std::runtime_error("the menu is not a JSON object");
        const CloudMenuImportResult result = CloudMenuImport(m_database).apply(document.object());
        m_pass.menuImported = true;
        qCInfo(lcSync).noquote() << QStringLiteral("Menu updated: %1 categories, %2 products")
                                        .arg(result.categories)
                                        .arg(result.products);
    } catch (const std::exception &error) {
        qCCritical(lcSync).noquote()
            << QStringLiteral("Failed to sync menu updates: ") + errorText(error);
    }
    co_return true;
}

// `path` is percent-encoded where a part needs it.
QUrl SyncService::_urlOf(const QString &path) const
{
    QUrl url = m_baseUrl;
    // Both halves are joined in encoded form. Trailing slashes go because `path` begins with one:
    // "/api/" and "/orders" give "/api/orders".
    QString base = url.path(QUrl::FullyEncoded);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    // TolerantMode reads the text as already encoded. The default mode of setPath() would turn the
    // "%2F" of an id into "%252F".
    url.setPath(base + path, QUrl::TolerantMode);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

// Takes its arguments by value: they are copied into the coroutine's frame and stay valid while it
// is suspended.
QCoro::Task<SyncService::Answer> SyncService::_send(QByteArray method, QString path,
                                                    QByteArray body, QString key)
{
    QNetworkRequest request(_urlOf(path));
    request.setTransferTimeout(m_requestTimeoutMs);
    // A redirect could carry the token to another host: never followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    if (m_baseUrl.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        request.setSslConfiguration(m_ssl);
    request.setRawHeader("Accept", "application/json");
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (!m_authorization.isEmpty())
        request.setRawHeader("Authorization", m_authorization);
    if (!key.isEmpty())
        request.setRawHeader("Idempotency-Key", key.toLatin1());

    qCDebug(lcSync).noquote() << QStringLiteral("Request: ") + QString::fromLatin1(method) +
                                     QLatin1Char(' ') + path;
    QNetworkReply *reply = method == "GET" ? m_client->get(request)
                                           : m_client->sendCustomRequest(request, method, body);
    // Suspends until the reply has finished; the event loop runs meanwhile, so members may change
    // before the next line.
    co_await reply;

    Answer answer;
    // Qt reports 4xx and 5xx as reply errors too, so it is the presence of a status code that
    // tells an answer from none.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        answer.status = status.toInt();
        answer.body = reply->readAll();
        qCDebug(lcSync).noquote() << QStringLiteral("Response: %1 ").arg(answer.status) + path;
    } else {
        // Qt cancels a request whose transfer timeout expires, so a cancellation is reported as a
        // time-out here.
        answer.error = reply->error() == QNetworkReply::OperationCanceledError ||
                               reply->error() == QNetworkReply::TimeoutError
                           ? QStringLiteral("no answer within %1 ms").arg(m_requestTimeoutMs)
                           : reply->errorString();
        qCCritical(lcSync).noquote() << QStringLiteral("Error: ") + answer.error;
    }
    // The body has been copied by now. Without this call, replies would pile up under m_client for
    // as long as the service lives.
    reply->deleteLater();
    co_return answer;
}

} // namespace velmo
