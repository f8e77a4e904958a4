#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <mutex>

namespace velmo {

// The process-wide count of committed changes of the orders, per database
// file: every DatabaseService of the process (the checkout's on the event
// loop, the kiosk API's worker threads, a second service on the same file)
// tells it after each change it committed (an order stored, an order's
// status set), and whoever needs to know listens, on its own thread:
// changed() is emitted on the writer's thread and reaches receivers of other
// threads queued. Thread-safe.
class OrderChanges : public QObject
{
    Q_OBJECT

public:
    static OrderChanges &instance();

    // The key of a database file here: its absolute, cleaned path.
    static QString keyOf(const QString &filePath);

    // How many order changes this process committed to the file of `key`
    // so far.
    quint64 revision(const QString &key) const;

    // Counts one change of the file of `key` and emits changed().
    void notify(const QString &key);

signals:
    void changed(const QString &key, quint64 revision);

private:
    OrderChanges() = default;

    mutable std::mutex m_mutex;
    QHash<QString, quint64> m_revisions;
};

} // namespace velmo
