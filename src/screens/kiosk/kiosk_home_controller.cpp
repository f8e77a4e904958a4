/*
 * Loads the kiosk's category list and restaurant details and keeps them current with two timers,
 * one that reloads regardless and one that reloads when the database's change stamp has moved.
 * Both end in loadCategories(); start() does the first read and sets them going. The stamp kept by
 * the last load is what the change check compares against. A third, single-shot timer bounds a
 * series of hidden taps and shares nothing with the loading.
 */
#include "screens/kiosk/kiosk_home_controller.h"

#include "models/category.h"
#include "platform/diagnostics.h"
#include "services/database/database_service.h"

#include <exception>

namespace velmo {

KioskHomeController::KioskHomeController(QObject *parent)
    : QObject(parent), m_categories(new RecordListModel(this)),
      m_restaurant(new RestaurantDetails(this))
{
    m_reloadTimer.setInterval(kReloadIntervalMs);
    connect(&m_reloadTimer, &QTimer::timeout, this, &KioskHomeController::loadCategories);
    m_changeTimer.setInterval(kChangeCheckIntervalMs);
    connect(&m_changeTimer, &QTimer::timeout, this, &KioskHomeController::checkForChanges);

    m_secretTapTimer.setSingleShot(true);
    m_secretTapTimer.setInterval(kSecretTapWindowMs);
    connect(&m_secretTapTimer, &QTimer::timeout, this, [this] { setSecretTapCount(0); });
}

DatabaseService &KioskHomeController::database() const
{
    return m_database ? *m_database : DatabaseService::instance();
}

void KioskHomeController::setReloadIntervalMs(int ms)
{
    if (ms == m_reloadTimer.interval())
        return;
    // A running timer restarts with the new interval.
    m_reloadTimer.setInterval(ms);
    emit reloadIntervalMsChanged();
}

void KioskHomeController::setChangeCheckIntervalMs(int ms)
{
    if (ms == m_changeTimer.interval())
        return;
    m_changeTimer.setInterval(ms);
    emit changeCheckIntervalMsChanged();
}

void KioskHomeController::setSecretTapWindowMs(int ms)
{
    if (ms == m_secretTapTimer.interval())
        return;
    m_secretTapTimer.setInterval(ms);
    emit secretTapWindowMsChanged();
}

void KioskHomeController::start()
{
    if (m_started)
        return;
    // Set before the load, whose signals could lead back into start().
    m_started = true;
    loadCategories();
    m_reloadTimer.start();
    m_changeTimer.start();
}

std::optional<std::pair<qint64, qint64>> KioskHomeController::changeStamp()
{
    try {
        return database().changeStamp();
    } catch (const std::exception &error) {
        qCWarning(lcDatabase) << "Failed to read the database's change stamp:" << error.what();
    }
    return std::nullopt;
}

void KioskHomeController::checkForChanges()
{
    // Reading changes nothing: an unchanged stamp means the same catalogue.
    const auto stamp = changeStamp();
    // A failed stamp read is no reason to reload. When the last load could not read its stamp,
    // m_readStamp is empty, which differs from any stamp, so the first one read here triggers a
    // load.
    if (stamp && stamp != m_readStamp)
        loadCategories();
}

bool KioskHomeController::loadCategories()
{
    // A change made by the administration shows at the next reload.
    m_restaurant->reload();
    // Taken before the read: a change made meanwhile is read again.
    m_readStamp = changeStamp();
    bool loaded = false;
    try {
        QList<QVariantMap> records;
        for (const Category &category : database().getCategories())
            records << category.toJson().toVariantMap();
        m_categories->setRecords(records);
        loaded = true;
    } catch (const std::exception &error) {
        // The previous list stays; the next reload tries again.
        qCWarning(lcDatabase) << "Failed to load categories:" << error.what();
    }
    if (m_loading) {
        m_loading = false;
        emit isLoadingChanged();
    }
    return loaded;
}

void KioskHomeController::handleSecretTap()
{
    const int count = m_secretTapCount + 1;
    // The window runs from the first tap and later taps do not extend it. With 3000 ms and taps at
    // 0, 800, 1600, 2400 and 3200 ms, the count goes back to 0 at 3000 and the last tap counts as
    // 1.
    if (count == 1)
        m_secretTapTimer.start();
    if (count >= kSecretTapsNeeded) {
        // Stopped and cleared before the signal, so a receiver sees a count of 0 and the next tap
        // opens a new window.
        m_secretTapTimer.stop();
        setSecretTapCount(0);
        emit secretAccessRequested();
        return;
    }
    setSecretTapCount(count);
}

void KioskHomeController::setSecretTapCount(int count)
{
    if (count == m_secretTapCount)
        return;
    m_secretTapCount = count;
    emit secretTapCountChanged();
}

} // namespace velmo
