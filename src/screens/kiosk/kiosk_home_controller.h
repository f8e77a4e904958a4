#pragma once

#include "screens/kiosk/record_list_model.h"
#include "screens/kiosk/restaurant_details.h"

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <utility>

namespace velmo {

class DatabaseService;

// What the kiosk's home screen keeps for its whole life, in either state:
// the category list with its periodic reload, the restaurant's details
// (read again with the categories), and the staff's hidden access to the
// hardware settings (five quick taps).
//
// Categories: start() reads them once and then every reloadIntervalMs, and
// also as soon as the database file changed (its change stamp, looked at
// every changeCheckIntervalMs): a product marked sold out from the kitchen
// through the kiosk's API leaves the menu within seconds.
// isLoading is true until the first read has ended, whether it worked or
// not, and never becomes true again, so the periodic reloads show no busy
// indicator. A read that fails keeps the previous list; a read that works
// updates the list in place (see RecordListModel), so an unchanged catalogue
// changes nothing on screen.
//
// Secret taps: handleSecretTap() counts; the first tap of a series opens a
// window of secretTapWindowMs at whose end the count goes back to 0; the
// fifth tap within it resets the count and emits secretAccessRequested().
class KioskHomeController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velmo::RecordListModel *categories READ categories CONSTANT)
    // The restaurant's details (the menu's logo), read at each
    // loadCategories().
    Q_PROPERTY(velmo::RestaurantDetails *restaurant READ restaurant CONSTANT)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(int reloadIntervalMs READ reloadIntervalMs WRITE setReloadIntervalMs NOTIFY
                   reloadIntervalMsChanged)
    Q_PROPERTY(int changeCheckIntervalMs READ changeCheckIntervalMs WRITE setChangeCheckIntervalMs
                   NOTIFY changeCheckIntervalMsChanged)
    Q_PROPERTY(int secretTapWindowMs READ secretTapWindowMs WRITE setSecretTapWindowMs NOTIFY
                   secretTapWindowMsChanged)
    Q_PROPERTY(int secretTapCount READ secretTapCount NOTIFY secretTapCountChanged)

public:
    static constexpr int kReloadIntervalMs = 30000;
    static constexpr int kChangeCheckIntervalMs = 1000;
    static constexpr int kSecretTapWindowMs = 3000;
    static constexpr int kSecretTapsNeeded = 5;

    explicit KioskHomeController(QObject *parent = nullptr);

    // The database read; DatabaseService::instance() unless set (tests).
    void setDatabase(DatabaseService *database) { m_database = database; }

    RecordListModel *categories() const { return m_categories; }
    RestaurantDetails *restaurant() const { return m_restaurant; }
    bool isLoading() const { return m_loading; }
    int reloadIntervalMs() const { return m_reloadTimer.interval(); }
    void setReloadIntervalMs(int ms);
    int changeCheckIntervalMs() const { return m_changeTimer.interval(); }
    void setChangeCheckIntervalMs(int ms);
    int secretTapWindowMs() const { return m_secretTapTimer.interval(); }
    void setSecretTapWindowMs(int ms);
    int secretTapCount() const { return m_secretTapCount; }

    // First read of the categories, then the periodic reload. Once only.
    Q_INVOKABLE void start();
    // Reads the categories and the restaurant's details now. False when the
    // categories' read failed.
    Q_INVOKABLE bool loadCategories();
    // One tap on a hidden target.
    Q_INVOKABLE void handleSecretTap();

signals:
    void isLoadingChanged();
    void reloadIntervalMsChanged();
    void changeCheckIntervalMsChanged();
    void secretTapWindowMsChanged();
    void secretTapCountChanged();
    // Five taps within the window: open the hardware settings.
    void secretAccessRequested();

private:
    DatabaseService &database() const;
    void setSecretTapCount(int count);
    // Reads the categories again when the file changed since the last read.
    void checkForChanges();
    std::optional<std::pair<qint64, qint64>> changeStamp();

    DatabaseService *m_database = nullptr;
    RecordListModel *m_categories;
    RestaurantDetails *m_restaurant;
    QTimer m_reloadTimer;
    QTimer m_changeTimer;
    // The file's change stamp at the last read of the categories.
    std::optional<std::pair<qint64, qint64>> m_readStamp;
    QTimer m_secretTapTimer;
    bool m_loading = true;
    bool m_started = false;
    int m_secretTapCount = 0;
};

} // namespace velmo
