/*
 * Derives the database and settings paths from one data directory, so overriding that directory
 * moves both files together.
 */
#include "platform/paths.h"

#include "platform/environment.h"

#include <QDir>

namespace velmo::paths {

QString dataDirectory()
{
    // An empty value counts as unset; otherwise the files would land relative to the working
    // directory.
    if (auto dir = env::value(env::kDataDir); dir && !dir->isEmpty())
        return QDir::cleanPath(*dir);
#ifdef Q_OS_WIN
    return QStringLiteral("C:/ProgramData/VelmoFastFood");
#else
    return QStringLiteral("/var/lib/velmo-fast-food");
#endif
}

QString databaseFile()
{
    return QDir::toNativeSeparators(dataDirectory() + QLatin1Char('/') +
                                    QLatin1String(kDatabaseFileName));
}

QString settingsFile()
{
    return QDir::toNativeSeparators(dataDirectory() + QStringLiteral("/settings.ini"));
}

} // namespace velmo::paths
