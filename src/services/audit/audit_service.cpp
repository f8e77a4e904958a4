/*
 * Turns an action and a map of details into one row of the audit_log table. Every entry passes
 * through logAction(), which stops exceptions and prints them, and then _insert(), which asks
 * _nextId() for identifiers until one is free. The mutex covers the device id and the millisecond
 * and sequence pair, and is not held while SQL runs. initialize() sets the device id, then makes
 * the table, then writes the first entry, in that order.
 */
#include "services/audit/audit_service.h"

#include "models/iso_time.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "services/database/database_service.h"
#include "services/database/schema.h"
#include "services/database/sqlite.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <exception>

namespace velmo {

namespace {

// Tries per entry when its identifier is already taken (another program on
// this machine writing to the same file in the same millisecond).
constexpr int kMaxIdAttempts = 100;

} // namespace

// The result is what the action column holds, so changing a string here leaves earlier rows under
// the old name.
QString auditActionName(AuditAction action)
{
    // No default branch, so a compiler can warn when a new enumerator has no case here.
    switch (action) {
    case AuditAction::orderCreated:
        return QStringLiteral("orderCreated");
    case AuditAction::systemStartup:
        return QStringLiteral("systemStartup");
    case AuditAction::printFailed:
        return QStringLiteral("printFailed");
    case AuditAction::kitchenTicketDropped:
        return QStringLiteral("kitchenTicketDropped");
    case AuditAction::databaseFileReplaced:
        return QStringLiteral("databaseFileReplaced");
    case AuditAction::orderPosted:
        return QStringLiteral("orderPosted");
    case AuditAction::orderStatusChanged:
        return QStringLiteral("orderStatusChanged");
    case AuditAction::menuChanged:
        return QStringLiteral("menuChanged");
    case AuditAction::promotionChanged:
        return QStringLiteral("promotionChanged");
    case AuditAction::settingsChanged:
        return QStringLiteral("settingsChanged");
    case AuditAction::syncResent:
        return QStringLiteral("syncResent");
    case AuditAction::accountChanged:
        return QStringLiteral("accountChanged");
    case AuditAction::devicePaired:
        return QStringLiteral("devicePaired");
    case AuditAction::deviceRevoked:
        return QStringLiteral("deviceRevoked");
    case AuditAction::signedIn:
        return QStringLiteral("signedIn");
    case AuditAction::signedOut:
        return QStringLiteral("signedOut");
    }
    // Reached only by a value that is none of the enumerators, such as one cast from an integer;
    // the name is then a null string.
    return {};
}

AuditService &AuditService::instance()
{
    static AuditService service(DatabaseService::instance());
    return service;
}

AuditService::AuditService(DatabaseService &database) : m_database(database) {}

QString AuditService::deviceId() const
{
    std::lock_guard lock(m_mutex);
    return m_deviceId;
}

void AuditService::setDeviceId(const QString &deviceId)
{
    std::lock_guard lock(m_mutex);
    m_deviceId = deviceId;
}

void AuditService::initialize(const QString &deviceId)
{
    // Set before the entry is written, so that the device_id column of the startup row already
    // holds it instead of "unknown".
    setDeviceId(deviceId);
    m_database.database().exec(QString::fromLatin1(schema::kCreateAuditLog));
    logAction(AuditAction::systemStartup, {{QStringLiteral("deviceId"), deviceId}});
}

void AuditService::logOrderCreated(const QString &orderId, double totalPrice) noexcept
{
    logAction(AuditAction::orderCreated,
              {{QStringLiteral("orderId"), orderId}, {QStringLiteral("totalPrice"), totalPrice}});
}

void AuditService::logPrintFailed(const QString &orderId) noexcept
{
    logAction(AuditAction::printFailed, {{QStringLiteral("orderId"), orderId}});
}

void AuditService::logAction(AuditAction action, const QVariantMap &details) noexcept
{
    try {
        _insert(action, details);
    } catch (const sql::DatabaseError &error) {
        consoleLine(QStringLiteral("Failed to log audit entry: ") + error.message());
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Failed to log audit entry: ") +
                    QString::fromUtf8(error.what()));
    } catch (...) {
        // Needed because the function is noexcept: an exception of another type leaving it would
        // end the process.
        consoleLine(QStringLiteral("Failed to log audit entry: unknown error"));
    }
}

// Three calls within millisecond 1700000000000 give audit_1700000000000, audit_1700000000000_1 and
// audit_1700000000000_2; the first call in another millisecond has no suffix again. A clock set
// back can produce an identifier used before, which _insert() meets by asking for the next.
QString AuditService::_nextId()
{
    std::lock_guard lock(m_mutex);
    const qint64 now = Clock::instance().msecsSinceEpoch();
    if (now == m_lastMillisecond) {
        ++m_sequence;
    } else {
        m_lastMillisecond = now;
        m_sequence = 0;
    }
    const QString id = QStringLiteral("audit_") + QString::number(now);
    return m_sequence == 0 ? id : id + u'_' + QString::number(m_sequence);
}

void AuditService::_insert(AuditAction action, const QVariantMap &details)
{
    const QString detailsText = QString::fromUtf8(
        QJsonDocument(QJsonObject::fromVariantMap(details)).toJson(QJsonDocument::Compact));
    // Taken once, before the loop, so a retry changes the identifier but not the time of the
    // event.
    const QString timestamp = iso_time::format(Clock::instance().now());
    sql::Connection &db = m_database.database();

    // Ends by the return or by a throw. A taken primary key is retried on attempts 1 to 99; on the
    // 100th, or on a database error of another kind, the exception goes up to logAction().
    for (int attempt = 1;; ++attempt) {
        const QString id = _nextId();
        try {
            sql::Statement insert = db.prepare(
                QStringLiteral("INSERT INTO audit_log (id, action, user_id, device_id, details, "
                               "timestamp) VALUES (?, ?, ?, ?, ?, ?)"));
            // deviceId() locks the mutex itself, and std::mutex is not recursive, so _insert()
            // must not hold it here.
            insert.bindAll(
                {id, auditActionName(action), m_userId, deviceId(), detailsText, timestamp});
            insert.run();
            return;
        } catch (const sql::DatabaseError &error) {
            // The identifier is taken: the next one in this millisecond.
            if (error.extendedCode() != SQLITE_CONSTRAINT_PRIMARYKEY || attempt >= kMaxIdAttempts)
                throw;
            qCDebug(lcAudit) << "Audit id" << id << "taken; trying the next";
        }
    }
}

} // namespace velmo
