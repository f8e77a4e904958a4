#pragma once

#include <QHash>
#include <QPointF>
#include <QPointer>
#include <QQmlListProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace velmo {

// The inactivity watchdog of a customer screen. It watches the whole window
// it is in: every pointer that goes down anywhere in it (mouse button or
// finger, including a second finger that starts a gesture; on the screen, on
// a dialog or on a screen above it alike) and every completed tap restarts a
// one-shot countdown of timeoutMs; when the countdown runs out, timeout() is
// emitted once and nothing restarts it until the next touch. The touches are
// only observed: they reach their controls as if the watchdog were not
// there. Keyboard input does not count. While `active` is false the
// countdown is stopped; it starts again from the full period when it turns
// true.
//
// Its children are the watched screen, laid out in it:
//
//     IdleTimer {
//         anchors.fill: parent
//         timeoutMs: 120000
//         onTimeout: ...
//         Menu { anchors.fill: parent }
//     }
class IdleTimer : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int timeoutMs READ timeoutMs WRITE setTimeoutMs NOTIFY timeoutMsChanged)
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(QQmlListProperty<QObject> content READ content)
    Q_CLASSINFO("DefaultProperty", "content")

public:
    static constexpr int kDefaultTimeoutMs = 120000;

    explicit IdleTimer(QQuickItem *parent = nullptr);
    ~IdleTimer() override;

    int timeoutMs() const { return m_timeoutMs; }
    void setTimeoutMs(int ms);
    // True while counting down; false once timeout() has been emitted and
    // while inactive.
    bool isRunning() const { return m_timer.isActive(); }
    bool isActive() const { return m_active; }
    void setActive(bool active);
    // Milliseconds left before the time-out, -1 when not counting.
    Q_INVOKABLE int remainingMs() const { return m_timer.remainingTime(); }

    // The watched content: the item's own children.
    QQmlListProperty<QObject> content();

    // Cancels the running countdown, if any, and starts a new one (when
    // active).
    Q_INVOKABLE void resetTimer();

signals:
    void timeoutMsChanged();
    void runningChanged();
    void activeChanged();
    void timeout();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchWindow(QQuickWindow *window);
    // Restarts the countdown when the event is a press or completes a tap.
    void observe(QEvent *event);
    void onExpired();

    QTimer m_timer;
    int m_timeoutMs = kDefaultTimeoutMs;
    bool m_active = true;
    QPointer<QQuickWindow> m_window;
    // Where each pointer that is down went down, to recognise taps.
    QHash<std::pair<const void *, int>, QPointF> m_pressPositions;
};

} // namespace velmo
