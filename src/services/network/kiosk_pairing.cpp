/*
 * Turns a device's pairing into JSON and back, and keeps it in one file. load() treats a file it
 * cannot open or parse as no pairing and says why on the console, while save() throws when it
 * cannot store one. save() depends on its order of steps: write a temporary file, flush it, rename
 * it over the target, then flush the folder.
 */
#include "services/network/kiosk_pairing.h"

#include "models/iso_time.h"
#include "models/record_error.h"
#include "models/record_fields.h"
#include "platform/diagnostics.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace velmo {

namespace {

QString requiredText(const QJsonObject &json, const QString &key)
{
    const QString text = fields::jsonText(json, key);
    if (text.isEmpty())
        throw RecordError(QStringLiteral("empty \"%1\"").arg(key));
    return text;
}

// Flushes a file's bytes (or a folder's entries) to the disk.
bool syncToDisk([[maybe_unused]] const QString &path, [[maybe_unused]] bool folder)
{
#ifdef Q_OS_UNIX
    // A read-only descriptor is enough for fsync. O_DIRECTORY makes the open fail when the path is
    // not a folder.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
#else
    return true;
#endif
}

} // namespace

QJsonObject KioskPairing::toJson() const
{
    return QJsonObject{
        {QStringLiteral("token"), token},
        {QStringLiteral("deviceId"), deviceId},
        {QStringLiteral("certificateSha256"), certificateSha256},
        {QStringLiteral("role"), role},
        {QStringLiteral("name"), name},
        {QStringLiteral("pairedAt"), iso_time::format(pairedAt)},
    };
}

KioskPairing KioskPairing::fromJson(const QJsonObject &json)
{
    KioskPairing pairing;
    pairing.token = requiredText(json, QStringLiteral("token"));
    pairing.deviceId = requiredText(json, QStringLiteral("deviceId"));
    pairing.certificateSha256 = requiredText(json, QStringLiteral("certificateSha256"));
    // Uppercase digits are refused as well: fingerprints are compared as plain text, and
    // KioskCertificate::fingerprint() writes lowercase. The expression is static so that it is
    // compiled once.
    static const QRegularExpression sha256(QStringLiteral("^[0-9a-f]{64}$"));
    if (!sha256.match(pairing.certificateSha256).hasMatch())
        throw RecordError(
            QStringLiteral("\"certificateSha256\" is not a SHA-256 in lowercase hex"));
    // An empty role or name is accepted here, unlike the three values above, which go through
    // requiredText().
    pairing.role = fields::jsonText(json, QStringLiteral("role"));
    pairing.name = fields::jsonText(json, QStringLiteral("name"));
    pairing.pairedAt = iso_time::parseOrThrow(fields::jsonText(json, QStringLiteral("pairedAt")));
    return pairing;
}

KioskPairingStore::KioskPairingStore(QString directory) : m_directory(std::move(directory)) {}

QString KioskPairingStore::filePath() const
{
    // Worked out at each call, so the default follows paths::dataDirectory() and is not fixed when
    // the store is made.
    const QString directory = m_directory.isEmpty() ? paths::dataDirectory() : m_directory;
    return QDir(directory).filePath(QString::fromLatin1(kFileName));
}

std::optional<KioskPairing> KioskPairingStore::load() const
{
    const QString path = filePath();
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    QString problem;
    if (!file.open(QIODevice::ReadOnly)) {
        problem = file.errorString();
    } else {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            problem = QStringLiteral("not a JSON object");
        } else {
            try {
                // The one way out with a pairing. Each other branch leaves its reason in `problem`
                // and falls through to the notice below.
                return KioskPairing::fromJson(document.object());
            } catch (const std::exception &failure) {
                problem = errorText(failure);
            }
        }
    }
    // Said once per file and reason: the client reads the file often.
    static QSet<QString> told;
    const QString line =
        QStringLiteral("The pairing file %1 cannot be read (%2): this device must be paired again")
            .arg(QDir::toNativeSeparators(path), problem);
    if (!told.contains(line)) {
        told.insert(line);
        consoleLine(line);
    }
    return std::nullopt;
}

void KioskPairingStore::save(const KioskPairing &pairing) const
{
    const QString path = filePath();
    const QFileInfo target(path);
    // Always throws: the steps below rely on a call to it to end save(), so the temporary file has
    // to be removed before the call.
    const auto fail = [&path](const QString &reason) {
        throw KioskPairingError(QStringLiteral("Cannot write the pairing file %1: %2")
                                    .arg(QDir::toNativeSeparators(path), reason)
                                    .toStdString());
    };
    if (!QDir().mkpath(target.absolutePath()))
        fail(QStringLiteral("its folder cannot be made"));

    // A name of its own beside the file, made owner-only as it is created:
    // the token is never in a file another user could open.
    const QString temporary =
        path + QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16,
                                             QLatin1Char('0'));
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QFile file(temporary);
    // NewOnly makes a clash of the random suffix (eight hex digits, such as 000000ff) an error, so
    // that an existing file is not written over.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly))
        fail(file.errorString());
    const QByteArray bytes = QJsonDocument(pairing.toJson()).toJson(QJsonDocument::Indented);
    // The first step that fails ends the chain, and a write of fewer bytes than asked counts as a
    // failure.
    const bool written =
        file.setPermissions(ownerOnly) && file.write(bytes) == bytes.size() && file.flush();
    // Read before close(), which can reset the error text.
    const QString writeError = file.errorString();
    file.close();
    // The content must be on the disk before the rename: otherwise a power cut could leave the
    // final name on an empty or partial file.
    if (!written || !syncToDisk(temporary, false)) {
        QFile::remove(temporary);
        fail(written ? QStringLiteral("it cannot be flushed to the disk") : writeError);
    }
    std::error_code error;
    // QFile::rename would refuse the target that a second pairing finds in place. This call
    // replaces it, on POSIX systems in a single step.
    std::filesystem::rename(QFile::encodeName(temporary).toStdString(),
                            QFile::encodeName(path).toStdString(), error);
    if (error) {
        QFile::remove(temporary);
        fail(QString::fromStdString(error.message()));
    }
    // The rename itself reaches the disk.
    syncToDisk(target.absolutePath(), true);
}

bool KioskPairingStore::forget() const
{
    const QString path = filePath();
    // Nothing to remove counts as success, so forgetting twice does no harm.
    if (!QFile::exists(path))
        return true;
    return QFile::remove(path);
}

} // namespace velmo
