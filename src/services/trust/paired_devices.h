#pragma once

#include "models/paired_device.h"
#include "models/user.h"
#include "services/trust/access_guard.h"

#include <QHash>
#include <QList>
#include <QString>
#include <mutex>
#include <optional>

namespace velmo {

class DatabaseService;

// The staff devices paired with the kiosk (table paired_devices): each has
// a token of 32 random bytes, of which only the SHA-256 is kept, and the
// account signed in on it, if any, with the role that account had then.
// Revoked devices keep their row (revoked_at set) and their token is
// refused from then on.
//
// Works on the calling thread's connection of the database service and may
// be used from any thread (the kiosk's routes run on workers).
class PairedDevices
{
public:
    // How often at most a device's last_seen is written: a read of the
    // kiosk's data must not write the file at every request.
    static constexpr qint64 kLastSeenStepMs = 60 * 1000;

    explicit PairedDevices(DatabaseService &database);

    // The device a token names, as the guard needs it.
    struct Session
    {
        QString deviceId;
        QString deviceName;
        DeviceRole role = DeviceRole::kitchen;
        // The account signed in on the device.
        std::optional<QString> accountId;
        QString accountName; // its user name now; empty when none
        // The account was switched off, removed or given another role
        // since it signed in on the device.
        bool accountChanged = false;
    };

    struct Pairing
    {
        QString token; // given to the device once, never kept
        PairedDevice device;
    };

    // A new device with a new token, seen now.
    Pairing pair(const QString &name, DeviceRole role);
    // The device of a token not revoked; none for any other token (an
    // empty one included). Notes the device as seen now, at most once per
    // kLastSeenStepMs.
    std::optional<Session> find(const QString &token);
    // Every device not revoked, by pairing time.
    QList<PairedDevice> list();
    // Revokes the device; false when no device not revoked has this id.
    bool revoke(const QString &id);
    // The account is signed in on the device, with its role of now.
    void bindAccount(const QString &deviceId, const User &user);
    void clearAccount(const QString &deviceId);

    // 32 random bytes of the system's generator, base64url without
    // padding.
    static QString makeToken();
    // SHA-256 of the token's text, lowercase hex: what the table keeps.
    static QString tokenHash(const QString &token);

private:
    // Whether last_seen is to be written now for the device.
    bool dueToBeSeen(const QString &deviceId, qint64 now);

    DatabaseService &m_database;
    std::mutex m_mutex; // guards m_lastWritten
    QHash<QString, qint64> m_lastWritten;
};

} // namespace velmo
