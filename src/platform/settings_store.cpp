/*
 * Keeps one QSettings on an INI file and passes each read and write to it under one lock. The
 * constructor opens the file through reopen(), so m_settings is set before a caller can reach it.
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
    reopen();
}

void SettingsStore::reopen(const QString &fileName)
{
    const QString path = fileName.isEmpty() ? paths::settingsFile() : fileName;
    // Built before the lock is taken, so other threads wait only for the swap.
    auto settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    std::lock_guard lock(m_mutex);
    m_settings = std::move(settings);
}

QVariant SettingsStore::value(const QString &key, const QVariant &fallback) const
{
    std::lock_guard lock(m_mutex);
    return m_settings->value(key, fallback);
}

void SettingsStore::setValue(const QString &key, const QVariant &value)
{
    std::lock_guard lock(m_mutex);
    m_settings->setValue(key, value);
    // sync() writes the change to the file at once instead of at a later event-loop pass.
    m_settings->sync();
}

void SettingsStore::remove(const QString &key)
{
    std::lock_guard lock(m_mutex);
    m_settings->remove(key);
    m_settings->sync();
}

bool SettingsStore::contains(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    return m_settings->contains(key);
}

QString SettingsStore::fileName() const
{
    std::lock_guard lock(m_mutex);
    return m_settings->fileName();
}

} // namespace velmo
