/*
 * Keeps a copy of the restaurant settings for the screens and turns stored picture paths into
 * URLs.
 */
#include "screens/kiosk/restaurant_details.h"

#include "platform/diagnostics.h"
#include "platform/paths.h"
#include "services/restaurant/restaurant_settings_store.h"

#include <QDir>
#include <QFileInfo>
#include <exception>

namespace velmo {

RestaurantDetails::RestaurantDetails(QObject *parent) : QObject(parent)
{
    reload();
}

void RestaurantDetails::reload()
{
    RestaurantSettings settings;
    try {
        settings = restaurant_settings::load();
    } catch (const std::exception &error) {
        // What is shown stays; the next reload tries again.
        qCWarning(lcApp) << "Restaurant details not read:" << error.what();
        return;
    }
    // An unchanged record sends no signal, so bindings and pictures are not evaluated again.
    if (settings == m_settings)
        return;
    m_settings = settings;
    emit changed();
}

QUrl RestaurantDetails::pictureUrl(const QString &path)
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty())
        return {};
    // URLs must be caught first: further down, "qrc:/a.png" would pass for a file path.
    if (trimmed.startsWith(QLatin1String("file:")) || trimmed.startsWith(QLatin1String("qrc:")))
        return QUrl(trimmed);
    const QString local = QDir::fromNativeSeparators(trimmed);
    if (QFileInfo(local).isAbsolute())
        return QUrl::fromLocalFile(QDir::cleanPath(local));
    // A stored "images/logo.png" is looked up in the data directory, not in the process's working
    // directory.
    return QUrl::fromLocalFile(QDir(paths::dataDirectory()).absoluteFilePath(local));
}

} // namespace velmo
