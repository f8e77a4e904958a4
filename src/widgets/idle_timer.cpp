#include "widgets/idle_timer.h"

#include <QGuiApplication>
#include <QLineF>
#include <QMouseEvent>
#include <QQmlListReference>
#include <QStyleHints>
#include <QTouchEvent>

namespace velmo {

namespace {

// The content list is the item's own "data" list, under the name that the
// screens give their watched content.
QQmlListReference dataOf(QQmlListProperty<QObject> *list)
{
    return QQmlListReference(list->object, "data");
}

void appendContent(QQmlListProperty<QObject> *list, QObject *object)
{
    dataOf(list).append(object);
}

qsizetype contentCount(QQmlListProperty<QObject> *list)
{
    return dataOf(list).count();
}

QObject *contentAt(QQmlListProperty<QObject> *list, qsizetype index)
{
    return dataOf(list).at(index);
}

void clearContent(QQmlListProperty<QObject> *list)
{
    dataOf(list).clear();
}

// One pointer: its device and its id on that device.
std::pair<const void *, int> pointKey(const QPointerEvent *event, const QEventPoint &point)
{
    return {event->pointingDevice(), point.id()};
}

} // namespace

IdleTimer::IdleTimer(QQuickItem *parent) : QQuickItem(parent)
{
    setObjectName(QStringLiteral("idleTimer"));

    m_timer.setSingleShot(true);
    // A coarse timer may be 5 % late: 6 s on two minutes.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &IdleTimer::onExpired);
}

IdleTimer::~IdleTimer()
{
    m_timer.stop();
    watchWindow(nullptr);
}

void IdleTimer::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    emit activeChanged();
    if (active) {
        resetTimer();
    } else if (m_timer.isActive()) {
        m_timer.stop();
        m_pressPositions.clear();
        emit runningChanged();
    }
}

void IdleTimer::setTimeoutMs(int ms)
{
    if (ms == m_timeoutMs)
        return;
    m_timeoutMs = ms;
    emit timeoutMsChanged();
    // A new period applies to the countdown in progress, from now.
    if (m_timer.isActive())
        resetTimer();
}

QQmlListProperty<QObject> IdleTimer::content()
{
    return QQmlListProperty<QObject>(this, nullptr, appendContent, contentCount, contentAt,
                                     clearContent);
}

void IdleTimer::resetTimer()
{
    if (!m_active)
        return;
    const bool wasRunning = m_timer.isActive();
    m_timer.start(qMax(0, m_timeoutMs));
    if (!wasRunning)
        emit runningChanged();
}

void IdleTimer::componentComplete()
{
    QQuickItem::componentComplete();
    resetTimer();
}

void IdleTimer::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange)
        watchWindow(value.window);
}

// The window's own input, before it goes to any item: the screen, the
// dialogs of its overlay and the screens above are all in it.
void IdleTimer::watchWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_pressPositions.clear();
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
}

bool IdleTimer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window)
        observe(event);
    // Never keeps the event from the window.
    return QQuickItem::eventFilter(watched, event);
}

void IdleTimer::observe(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        break;
    case QEvent::TouchCancel:
        m_pressPositions.clear();
        return;
    default:
        return;
    }

    auto *pointerEvent = static_cast<QPointerEvent *>(event);
    const qreal tapSlop = QGuiApplication::styleHints()->startDragDistance();
    bool touched = false;
    for (const QEventPoint &point : pointerEvent->points()) {
        const auto key = pointKey(pointerEvent, point);
        switch (point.state()) {
        case QEventPoint::Pressed:
            // Any pointer going down, the second finger of a gesture too.
            m_pressPositions.insert(key, point.scenePosition());
            touched = true;
            break;
        case QEventPoint::Released: {
            // A tap: let go about where it went down.
            const auto pressed = m_pressPositions.constFind(key);
            if (pressed != m_pressPositions.cend()) {
                if (QLineF(*pressed, point.scenePosition()).length() <= tapSlop)
                    touched = true;
                m_pressPositions.erase(pressed);
            }
            break;
        }
        default:
            break;
        }
    }
    if (touched)
        resetTimer();
}

void IdleTimer::onExpired()
{
    m_pressPositions.clear();
    emit runningChanged();
    emit timeout();
}

} // namespace velmo
