#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <stdexcept>

namespace velmo {

// A staff device's pairing with its kiosk: the token the kiosk gave it, the
// device's id there, the fingerprint of the kiosk's certificate (SHA-256 of
// its DER bytes, lowercase hex) that every connection must show, and the
// role and name the device was paired under.
struct KioskPairing
{
    QString token;
    QString deviceId;
    QString certificateSha256;
    QString role;
    QString name;
    QDateTime pairedAt;

    // {"token", "deviceId", "certificateSha256", "role", "name", "pairedAt"}
    // (pairedAt as ISO 8601 like the other records).
    QJsonObject toJson() const;
    // Throws RecordError on a missing or mistyped key, an empty token or
    // fingerprint, or a fingerprint that is not 64 lowercase hex digits.
    static KioskPairing fromJson(const QJsonObject &json);
};

// The pairing file could not be written.
class KioskPairingError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The pairing file, kiosk_pairing.json in the data directory. It holds the
// device's token, so it is owner-only (0600) from the moment it exists, and
// is replaced whole: a new pairing is written to a file of its own beside
// it, flushed to the disk, then renamed over the old one, so that a reader
// (or a crash) sees the old pairing or the new one, never a mix.
class KioskPairingStore
{
public:
    static constexpr const char *kFileName = "kiosk_pairing.json";

    // The file in `directory`; empty: the data directory.
    explicit KioskPairingStore(QString directory = {});

    QString filePath() const;

    // The pairing, or none when there is no file. A file that cannot be
    // read as a pairing counts as none, and the console says so once.
    std::optional<KioskPairing> load() const;
    // Writes `pairing` in place of the one stored. Throws KioskPairingError.
    void save(const KioskPairing &pairing) const;
    // Removes the file (the kiosk no longer knows this device); true when
    // there is none left.
    bool forget() const;

private:
    QString m_directory;
};

} // namespace velmo
