/*
 * Keeps one process-wide QSettings object on an INI file and writes each change through to disk at
 * once.
 */
#include "platform/settings_store.h"

#include "platform/paths.h"

namespace velmo {

SettingsStore &SettingsStore::instance()
{
    static SettingsStore store;
    return store;
}

SettingsStore::SettingsStore()
{
    // Opening here means m_settings is never null when the other methods use it.
    reopen();
}

void SettingsStore::reopen(const QString &fileName)
{
    const QString path = fileName.isEmpty() ? paths::settingsFile() : fileName;
    m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
}

QVariant SettingsStore::value(const QString &key, const QVariant &fallback) const
{
    return m_settings->value(key, fallback);
}

void SettingsStore::setValue(const QString &key, const QVariant &value)
{
    m_settings->setValue(key, value);
    // Without sync(), QSettings would hold the change in memory and write it some time later.
    m_settings->sync();
}

void SettingsStore::remove(const QString &key)
{
    m_settings->remove(key);
    m_settings->sync();
}

bool SettingsStore::contains(const QString &key) const
{
    return m_settings->contains(key);
}

QString SettingsStore::fileName() const
{
    return m_settings->fileName();
}

} // namespace velmo
