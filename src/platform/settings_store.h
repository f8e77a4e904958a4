#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>
#include <memory>
#include <mutex>

namespace velmo {

// The persistent key-value settings store: an INI file in the data
// directory ("default_printer", "default_scanner", accounts' e-mails and
// initial passwords, cloud address...). Tests point it at a file of their own.
//
// Safe to use from any thread: one QSettings object is not, so every call
// holds the store's lock (the kiosk's API reads the restaurant's details and
// the device name on threads of its own while the screens write).
class SettingsStore
{
public:
    static SettingsStore &instance();

    QVariant value(const QString &key, const QVariant &fallback = {}) const;
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);
    bool contains(const QString &key) const;
    QString fileName() const;

    // Reopens the store on another file (tests), or on the data directory's
    // file when `fileName` is empty.
    void reopen(const QString &fileName = {});

private:
    SettingsStore();
    mutable std::recursive_mutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
};

} // namespace velmo
