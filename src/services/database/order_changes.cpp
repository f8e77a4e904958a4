/*
 * Counts changes per database file under a mutex and announces each new count by signal.
 */
#include "services/database/order_changes.h"

#include <QDir>
#include <QFileInfo>

namespace velmo {

OrderChanges &OrderChanges::instance()
{
    static OrderChanges *changes = new OrderChanges; // never destroyed: used until exit
    return *changes;
}

QString OrderChanges::keyOf(const QString &filePath)
{
    return QDir::cleanPath(QFileInfo(filePath).absoluteFilePath());
}

quint64 OrderChanges::revision(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    return m_revisions.value(key);
}

void OrderChanges::notify(const QString &key)
{
    quint64 revision = 0;
    {
        // The lock ends before the emit: a directly connected slot may call revision(), which
        // takes this same non-recursive mutex.
        std::lock_guard lock(m_mutex);
        revision = ++m_revisions[key];
    }
    emit changed(key, revision);
}

} // namespace velmo
