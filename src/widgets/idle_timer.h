#pragma once

#include <QHash>
#include <QPointF>
#include <QQmlListProperty>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace velmo {

// The inactivity watchdog of a customer screen. Its children are the watched
// screen: every pointer that goes down on them (mouse button or finger,
// including a second finger that starts a gesture) and every completed tap
// restarts a one-shot countdown of timeoutMs; when the countdown runs out,
// timeout() is emitted once and nothing restarts it until the next touch.
// The touches are only observed: the children's own controls receive them as
// if the watchdog were not there. Keyboard input does not count, and neither
// do touches on popups and screens above it, which are not its children.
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
    Q_PROPERTY(QQmlListProperty<QObject> content READ content)
    Q_CLASSINFO("DefaultProperty", "content")

public:
    static constexpr int kDefaultTimeoutMs = 120000;

    explicit IdleTimer(QQuickItem *parent = nullptr);
    ~IdleTimer() override;

    int timeoutMs() const { return m_timeoutMs; }
    void setTimeoutMs(int ms);
    // True while counting down; false once timeout() has been emitted.
    bool isRunning() const { return m_timer.isActive(); }
    // Milliseconds left before the time-out, -1 when not counting.
    Q_INVOKABLE int remainingMs() const { return m_timer.remainingTime(); }

    // The watched content: the item's own children.
    QQmlListProperty<QObject> content();

    // Cancels the running countdown, if any, and starts a new one.
    Q_INVOKABLE void resetTimer();

signals:
    void timeoutMsChanged();
    void runningChanged();
    void timeout();

protected:
    void componentComplete() override;
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;
    // Touches on the watchdog itself (where no child takes them) count too,
    // then go on to whatever lies below.
    void mousePressEvent(QMouseEvent *event) override;
    void touchEvent(QTouchEvent *event) override;

private:
    // Restarts the countdown when the event is a press or completes a tap.
    void observe(QEvent *event);
    void onExpired();

    QTimer m_timer;
    int m_timeoutMs = kDefaultTimeoutMs;
    // Where each pointer that is down went down, to recognise taps.
    QHash<std::pair<const void *, int>, QPointF> m_pressPositions;
};

} // namespace velmo
