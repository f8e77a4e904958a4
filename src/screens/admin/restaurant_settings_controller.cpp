/*
 * Loads, checks and stores the restaurant's record through the settings store, and keeps its
 * pictures in a folder of its own. load() lays the stored values over built-in defaults. save()
 * runs fieldErrors(), then keptPicture() for both pictures, and writes to the store only when none
 * of them refuses. The outcome of a save waits in m_pendingOk and m_pendingMessage until m_delay
 * fires, which ends the busy state and emits saved() or failed().
 */
#include "screens/admin/restaurant_settings_controller.h"

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <stdexcept>

namespace velmo {

namespace {

// The fields fieldErrors() demands and save() copies from the form; save() fills the picture paths
// and updated_at itself.
const char *const kTextKeys[] = {"name", "address", "phone", "email", "description"};

QString key(const QString &field)
{
    return QStringLiteral("restaurant/") + field;
}

// Doubles as the list of keys to read: load() walks this map, so a key added to the record but not
// here would be stored and never read back.
QVariantMap defaults()
{
    return {{QStringLiteral("name"), QStringLiteral("Velmo Fast Food")},
            {QStringLiteral("address"), QStringLiteral("123 Rue de la Paix, Paris")},
            {QStringLiteral("phone"), QStringLiteral("+33 1 23 45 67 89")},
            {QStringLiteral("email"), QStringLiteral("contact@velmo-fastfood.com")},
            {QStringLiteral("description"),
             QStringLiteral("Délicieux fast-food avec des ingrédients frais")},
            {QStringLiteral("banner_image"), QString()},
            {QStringLiteral("logo_image"), QString()},
            {QStringLiteral("updated_at"), QString()}};
}

} // namespace

RestaurantSettingsController::RestaurantSettingsController(QObject *parent) : QObject(parent)
{
    m_delay.setSingleShot(true);
    m_delay.setInterval(kDefaultSaveDelayMs);
    // Busy is cleared before the outcome is emitted, so a handler of saved() or failed() already
    // finds the page free.
    connect(&m_delay, &QTimer::timeout, this, [this] {
        setBusy(false);
        if (m_pendingOk)
            emit saved(m_pendingMessage);
        else
            emit failed(m_pendingMessage);
    });
}

void RestaurantSettingsController::setSaveDelayMs(int ms)
{
    // A negative delay is ignored and the former one stays; 0 is accepted and reports on the next
    // pass of the event loop.
    if (ms < 0 || ms == m_delay.interval())
        return;
    m_delay.setInterval(ms);
    emit saveDelayMsChanged();
}

QString RestaurantSettingsController::picturesDirectory()
{
    return QDir(paths::dataDirectory()).filePath(QStringLiteral("restaurant"));
}

QString RestaurantSettingsController::localPath(const QUrl &url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.toString();
}

void RestaurantSettingsController::load()
{
    setBusy(true);
    const SettingsStore &settings = SettingsStore::instance();
    QVariantMap record = defaults();
    for (auto it = record.begin(); it != record.end(); ++it) {
        const QVariant stored = settings.value(key(it.key()));
        // Only a key that was never stored keeps its default: a stored empty text is still valid
        // and replaces it.
        if (stored.isValid())
            it.value() = stored.toString();
    }
    m_record = record;
    emit recordChanged();
    setBusy(false);
}

QVariantMap RestaurantSettingsController::fieldErrors(const QVariantMap &fields)
{
    QVariantMap errors;
    for (const char *name : kTextKeys) {
        const QString field = QString::fromLatin1(name);
        const QString text = fields.value(field).toString();
        // Trimming serves the test alone, so "   " is refused while " Velmo " passes and is stored
        // with its spaces.
        if (text.trimmed().isEmpty())
            errors.insert(field, QStringLiteral("Required"));
        else if (field == QLatin1String("email") && !text.contains(QLatin1Char('@')))
            errors.insert(field, QStringLiteral("Invalid email"));
    }
    return errors;
}

QString RestaurantSettingsController::keptPicture(const QString &path, const QString &kind) const
{
    if (path.isEmpty())
        return {};
    const QFileInfo source(path);
    const QDir folder(picturesDirectory());
    // A picture already in the folder is kept under its own name, so saving an unchanged form
    // makes no second copy.
    if (source.absolutePath() == folder.absolutePath() && source.exists())
        return source.absoluteFilePath();
    if (!source.isFile())
        throw std::runtime_error(QStringLiteral("%1 not found: %2").arg(kind, path).toStdString());
    // The limit itself is allowed: 20 * 1024 * 1024 = 20971520 bytes pass, one more is refused.
    if (source.size() > kMaxPictureBytes)
        throw std::runtime_error(
            QStringLiteral("%1 is too large (20 MB at most)").arg(kind).toStdString());
    QImageReader reader(path);
    if (!reader.canRead())
        throw std::runtime_error(QStringLiteral("%1 is not a picture").arg(kind).toStdString());
    if (!folder.exists() && !QDir().mkpath(folder.absolutePath()))
        throw std::runtime_error(
            QStringLiteral("cannot create %1").arg(folder.absolutePath()).toStdString());
    // The suffix comes from the format the reader found in the data, not from the chosen name: PNG
    // data in "photo.jpg" is stored as ".png".
    const QString suffix = QString::fromLatin1(reader.format()).toLower();
    // The kind keeps a banner and a logo copied in the same millisecond apart: "banner_1000.png"
    // and "logo_1000.png".
    const QString target = folder.filePath(kind.toLower() + QLatin1Char('_') +
                                           QString::number(Clock::instance().msecsSinceEpoch()) +
                                           QLatin1Char('.') + suffix);
    // QFile::copy() does not overwrite, so a file already under this name would make the copy
    // fail.
    QFile::remove(target);
    if (!QFile::copy(path, target))
        throw std::runtime_error(
            QStringLiteral("cannot copy the %1").arg(kind.toLower()).toStdString());
    return target;
}

bool RestaurantSettingsController::save(const QVariantMap &fields, const QString &bannerPath,
                                        const QString &logoPath)
{
    // The only case that returns false. A picture that cannot be kept still returns true, and its
    // error arrives later through failed().
    if (!fieldErrors(fields).isEmpty())
        return false;
    setBusy(true);
    try {
        QVariantMap record;
        for (const char *name : kTextKeys) {
            const QString field = QString::fromLatin1(name);
            record.insert(field, fields.value(field).toString());
        }
        // keptPicture() throws on a bad picture, so both calls come before the first write to the
        // store: a refusal leaves the stored record as it was.
        record.insert(QStringLiteral("banner_image"),
                      keptPicture(bannerPath, QStringLiteral("Banner")));
        record.insert(QStringLiteral("logo_image"), keptPicture(logoPath, QStringLiteral("Logo")));
        record.insert(QStringLiteral("updated_at"),
                      Clock::instance().now().toString(Qt::ISODateWithMs));

        SettingsStore &settings = SettingsStore::instance();
        // Pictures of an earlier record that this one no longer uses.
        for (const QString &picture :
             {QStringLiteral("banner_image"), QStringLiteral("logo_image")}) {
            // The former path must be read before the loop below overwrites it, or the unused file
            // could no longer be found.
            const QString before = settings.value(key(picture)).toString();
            // Only files lying directly in the pictures folder are deleted; a stored path that
            // leads elsewhere is left alone.
            if (!before.isEmpty() && before != record.value(picture).toString() &&
                QFileInfo(before).absolutePath() == QDir(picturesDirectory()).absolutePath())
                QFile::remove(before);
        }
        for (auto it = record.cbegin(); it != record.cend(); ++it)
            settings.setValue(key(it.key()), it.value());
        m_record = record;
        emit recordChanged();
        m_pendingOk = true;
        m_pendingMessage = QStringLiteral("Settings saved successfully!");
    } catch (const std::exception &error) {
        m_pendingOk = false;
        m_pendingMessage =
            QStringLiteral("Error saving settings: ") + QString::fromUtf8(error.what());
    }
    // Started after success and failure alike, since the timer is what ends the busy state set
    // above. A start while it still runs begins the delay anew.
    m_delay.start();
    return true;
}

void RestaurantSettingsController::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

} // namespace velmo
