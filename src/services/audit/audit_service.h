#pragma once

#include <QString>
#include <QVariantMap>
#include <mutex>

namespace velmo {

class DatabaseService;

// The recorded events, stored by name. kitchenTicketDropped: a kitchen
// ticket waiting for the printer was not printed (its order was served or
// cancelled meanwhile, or it had waited since an earlier day);
// databaseFileReplaced: the database file was empty and a new one was made
// in its place. The changes made through the kiosk's API by a staff device
// (their details carry "deviceId", "deviceName" and "account", the user
// name signed in there or empty): orderPosted, orderStatusChanged,
// menuChanged, promotionChanged, settingsChanged, syncResent,
// accountChanged, devicePaired, deviceRevoked, signedIn, signedOut.
enum class AuditAction {
    orderCreated,
    systemStartup,
    printFailed,
    kitchenTicketDropped,
    databaseFileReplaced,
    orderPosted,
    orderStatusChanged,
    menuChanged,
    promotionChanged,
    settingsChanged,
    syncResent,
    accountChanged,
    devicePaired,
    deviceRevoked,
    signedIn,
    signedOut
};

QString auditActionName(AuditAction action);

// Writes the trail of notable events into the audit_log table: one entry when
// the device's services start, one for every order the kiosk takes, one for
// every order whose kitchen ticket could not be printed when it was placed, one
// for every change made through the kiosk's API. Writing an entry never
// disturbs the caller: a failure is printed and dropped. Entries may be
// written from any thread that has its own connection to the file (the
// kiosk's API workers).
class AuditService
{
public:
    // The process-wide service on DatabaseService::instance().
    static AuditService &instance();

    // A service on a database of its own (tests).
    explicit AuditService(DatabaseService &database);
    AuditService(const AuditService &) = delete;
    AuditService &operator=(const AuditService &) = delete;

    // On whose behalf entries are written: always "system".
    QString userId() const { return m_userId; }
    // The device identity; "unknown" until initialize() or setDeviceId().
    QString deviceId() const;
    // Keeps the device identity without writing anything.
    void setDeviceId(const QString &deviceId);

    // Keeps the device identity, creates the audit_log table when missing and
    // writes the systemStartup entry {"deviceId": id}. A failure to open the
    // database or create the table is not caught.
    void initialize(const QString &deviceId);

    // Writes one entry whose details are `details` as JSON text. Never
    // throws: a failure prints "Failed to log audit entry: " and the error.
    void logAction(AuditAction action, const QVariantMap &details) noexcept;

    // The orderCreated entry {"orderId", "totalPrice"}.
    void logOrderCreated(const QString &orderId, double totalPrice) noexcept;

    // The printFailed entry {"orderId"}: the order's kitchen ticket could not
    // be printed when it was placed, so staff know to look for it.
    void logPrintFailed(const QString &orderId) noexcept;

private:
    QString _nextId();
    void _insert(AuditAction action, const QVariantMap &details);

    DatabaseService &m_database;
    const QString m_userId = QStringLiteral("system");
    mutable std::mutex m_mutex; // guards the device id and the id sequence
    QString m_deviceId = QStringLiteral("unknown");
    // Identifiers are "audit_" + the time in ms; entries within one
    // millisecond add "_" and a sequence number.
    qint64 m_lastMillisecond = -1;
    int m_sequence = 0;
};

} // namespace velmo
