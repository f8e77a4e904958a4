/*
 * Pairs staff devices and recognises them again by their token. pair stores a new device with its
 * token's hash and hands out the token itself; find hashes the token that comes with a request,
 * looks the row up and builds the Session, comparing the signed-in account with its present state.
 * bindAccount and clearAccount set what find compares, and revoke takes the row out of the reach
 * of find and list. The database holds the devices; the one state shared in memory is
 * m_lastWritten, which spaces out the writes of last_seen.
 */
#include "services/trust/paired_devices.h"

#include "models/iso_time.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "services/database/database_service.h"
#include "services/database/sqlite.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QUuid>
#include <array>
#include <sodium.h>
#include <stdexcept>

namespace velmo {

namespace {

// Must stay a multiple of 4, because makeToken fills the bytes as 32-bit words.
constexpr int kTokenBytes = 32;

const QString kSelectDevices =
    QStringLiteral("SELECT id, name, role, paired_at, last_seen FROM paired_devices");

PairedDevice deviceOf(const QVariantMap &row)
{
    PairedDevice device;
    device.id = row.value(QStringLiteral("id")).toString();
    device.name = row.value(QStringLiteral("name")).toString();
    device.role = row.value(QStringLiteral("role")).toString();
    // A missing or unreadable time becomes an invalid QDateTime, so the device is still listed.
    device.pairedAt =
        iso_time::parse(row.value(QStringLiteral("paired_at")).toString()).value_or(QDateTime());
    device.lastSeen =
        iso_time::parse(row.value(QStringLiteral("last_seen")).toString()).value_or(QDateTime());
    return device;
}

} // namespace

PairedDevices::PairedDevices(DatabaseService &database) : m_database(database)
{
    // sodium_init returns 1 when the library is already initialised, so only a negative result is
    // a failure.
    if (sodium_init() < 0)
        throw std::runtime_error("The cryptography library could not be initialised");
}

QString PairedDevices::makeToken()
{
    // 32 bytes are 8 words of 4 bytes, the unit the generator fills. Their base64url text is 43
    // characters long without padding.
    std::array<quint32, kTokenBytes / 4> words;
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    QByteArray bytes(reinterpret_cast<const char *>(words.data()), kTokenBytes);
    const QString token = QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    // Wipes both raw copies of the random bytes; sodium_memzero is not optimised away as a plain
    // memset of dying memory can be. The token text lives on in the caller's hands.
    sodium_memzero(bytes.data(), size_t(bytes.size()));
    sodium_memzero(words.data(), sizeof(words));
    return token;
}

QString PairedDevices::tokenHash(const QString &token)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// The only moment the token can be had: the row receives its hash, from which it cannot be
// computed back.
PairedDevices::Pairing PairedDevices::pair(const QString &name, DeviceRole role)
{
    Pairing pairing;
    pairing.token = makeToken();
    PairedDevice &device = pairing.device;
    device.id = QStringLiteral("device_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    device.name = name;
    device.role = deviceRoleName(role);
    device.pairedAt = Clock::instance().now();
    device.lastSeen = device.pairedAt;
    const QString time = iso_time::format(device.pairedAt);
    sql::Statement insert = m_database.database().prepare(
        QStringLiteral("INSERT INTO paired_devices (id, name, role, token_hash, paired_at, "
                       "last_seen) VALUES (?, ?, ?, ?, ?, ?)"));
    insert.bindAll({device.id, device.name, device.role, tokenHash(pairing.token), time, time});
    insert.run();
    // The row just written already holds last_seen, so noting it here spares find a second write
    // within the first minute. The lock covers the table in memory, not the database work.
    std::lock_guard lock(m_mutex);
    m_lastWritten.insert(device.id, Clock::instance().msecsSinceEpoch());
    return pairing;
}

std::optional<PairedDevices::Session> PairedDevices::find(const QString &token)
{
    if (token.isEmpty())
        return std::nullopt;
    const QByteArray hash = tokenHash(token).toLatin1();
    sql::Connection &db = m_database.database();
    QVariantMap row;
    {
        // Looked up by the token's hash, which tells nothing of the token;
        // the hash found is compared again in constant time.
        sql::Statement select = db.prepare(
            QStringLiteral("SELECT id, name, role, token_hash, account_id, account_role FROM "
                           "paired_devices WHERE token_hash = ? AND revoked_at IS NULL"));
        select.bind(1, QString::fromLatin1(hash));
        if (!select.step())
            return std::nullopt;
        row = select.row();
    }
    const QByteArray stored = row.value(QStringLiteral("token_hash")).toString().toLatin1();
    if (stored.size() != hash.size() ||
        sodium_memcmp(stored.constData(), hash.constData(), size_t(hash.size())) != 0)
        return std::nullopt;
    // A role name this program does not know refuses the token as if it were unknown, rather than
    // falling back to the Session's default role.
    const auto role = deviceRoleFromName(row.value(QStringLiteral("role")).toString());
    if (!role)
        return std::nullopt;

    Session session;
    session.deviceId = row.value(QStringLiteral("id")).toString();
    session.deviceName = row.value(QStringLiteral("name")).toString();
    session.role = *role;
    const QVariant accountId = row.value(QStringLiteral("account_id"));
    // NULL means nobody is signed in: accountId stays empty and accountChanged false.
    if (!accountId.isNull()) {
        session.accountId = accountId.toString();
        const QString roleThen = row.value(QStringLiteral("account_role")).toString();
        sql::Statement account =
            db.prepare(QStringLiteral("SELECT username, role, is_active FROM users WHERE id = ?"));
        account.bind(1, *session.accountId);
        if (account.step()) {
            const QVariantMap now = account.row();
            session.accountName = now.value(QStringLiteral("username")).toString();
            // Compares with the role stored at sign-in: an account bound as "kitchen" whose row
            // now says "admin" counts as changed, and so does one whose is_active is not 1.
            session.accountChanged = now.value(QStringLiteral("is_active")).toLongLong() != 1 ||
                                     now.value(QStringLiteral("role")).toString() != roleThen;
        } else {
            // The account's row is gone, so accountName stays empty.
            session.accountChanged = true;
        }
    }

    const qint64 now = Clock::instance().msecsSinceEpoch();
    // dueToBeSeen notes the time before the write is tried, so a failed write is not tried again
    // until the next step.
    if (dueToBeSeen(session.deviceId, now)) {
        try {
            sql::Statement seen =
                db.prepare(QStringLiteral("UPDATE paired_devices SET last_seen = ? WHERE id = ?"));
            seen.bindAll({iso_time::format(Clock::instance().now()), session.deviceId});
            seen.run();
        } catch (const sql::DatabaseError &error) {
            // Only a note: the request is served all the same.
            qCWarning(lcHttp).noquote() << "last seen time not written:" << error.message();
        }
    }
    return session;
}

// Tests and notes under one lock, so that of two requests arriving together only one writes. With
// a last write at 100000, 159999 is too early and 160000 is due.
bool PairedDevices::dueToBeSeen(const QString &deviceId, qint64 now)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_lastWritten.constFind(deviceId);
    // A clock set back makes now smaller than the noted time; that counts as due, or last_seen
    // would stand still until the clock caught up.
    if (found != m_lastWritten.constEnd() && now - *found < kLastSeenStepMs && now >= *found)
        return false;
    m_lastWritten.insert(deviceId, now);
    return true;
}

QList<PairedDevice> PairedDevices::list()
{
    // The id settles the order of devices paired at the same time.
    sql::Statement select = m_database.database().prepare(
        kSelectDevices + QStringLiteral(" WHERE revoked_at IS NULL ORDER BY paired_at, id"));
    QList<PairedDevice> devices;
    while (select.step())
        devices.append(deviceOf(select.row()));
    return devices;
}

bool PairedDevices::revoke(const QString &id)
{
    sql::Connection &db = m_database.database();
    // The condition on revoked_at keeps the first revocation's time and makes a second call change
    // no row, hence return false.
    sql::Statement update = db.prepare(QStringLiteral(
        "UPDATE paired_devices SET revoked_at = ?, account_id = NULL, account_role = NULL "
        "WHERE id = ? AND revoked_at IS NULL"));
    update.bindAll({iso_time::format(Clock::instance().now()), id});
    update.run();
    // Counts the rows of the statement just run on this connection, so no other statement may come
    // between.
    return db.changes() == 1;
}

void PairedDevices::bindAccount(const QString &deviceId, const User &user)
{
    sql::Statement update = m_database.database().prepare(
        QStringLiteral("UPDATE paired_devices SET account_id = ?, account_role = ? WHERE id = ?"));
    // The role is stored as text and find compares it with users.role, so both must be spelled
    // alike.
    update.bindAll({user.id, roleName(user.role), deviceId});
    update.run();
}

void PairedDevices::clearAccount(const QString &deviceId)
{
    sql::Statement update = m_database.database().prepare(QStringLiteral(
        "UPDATE paired_devices SET account_id = NULL, account_role = NULL WHERE id = ?"));
    update.bind(1, deviceId);
    update.run();
}

} // namespace velmo
