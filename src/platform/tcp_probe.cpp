/*
 * Drives a QTcpSocket from coroutines, with every wait bounded by a time-out. The connect, data
 * and close steps each hand waitOnSocket a condition, which it tests again after every wake-up
 * from nextSocketEvent. The socket is borrowed and must outlive the coroutine using it.
 */
#include "platform/tcp_probe.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <qcoro/qcorotimer.h>

namespace velmo {

namespace {

// Waits until `done` holds or `timeoutMs` has passed; true when it holds.
// `done` is asked first, so a condition that already holds costs no wait.
QCoro::Task<bool> waitOnSocket(QTcpSocket *socket, int timeoutMs, std::function<bool()> done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        // The budget covers the whole wait: with 1000 ms, an event at 300 ms leaves 700 for the
        // next round.
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            co_return false;
        co_await nextSocketEvent(socket, left);
    }
    co_return true;
}

} // namespace

QCoro::Task<> nextSocketEvent(QTcpSocket *socket, qint64 timeoutMs)
{
    QTimer wake;
    wake.setSingleShot(true);
    // Restarting the one timer at zero lets a single await serve both socket signals and the
    // time-out.
    const auto nudge = [&wake] { wake.start(0); };
    QObject::connect(socket, &QAbstractSocket::stateChanged, &wake, nudge);
    QObject::connect(socket, &QIODevice::readyRead, &wake, nudge);
    wake.start(int(std::max<qint64>(timeoutMs, 0)));
    co_await wake;
}

QCoro::Task<bool> connectWithin(QTcpSocket *socket, QString address, int port, int timeoutMs)
{
    // Must precede the wait, since a socket not yet connecting is unconnected and would end it at
    // once.
    socket->connectToHost(QHostAddress(address), quint16(port));
    co_await waitOnSocket(socket, timeoutMs, [socket] {
        return socket->state() == QAbstractSocket::ConnectedState ||
               socket->state() == QAbstractSocket::UnconnectedState;
    });
    if (socket->state() == QAbstractSocket::ConnectedState)
        co_return true;
    socket->abort();
    co_return false;
}

QCoro::Task<bool> waitForData(QTcpSocket *socket, int timeoutMs)
{
    co_await waitOnSocket(socket, timeoutMs, [socket] {
        return socket->bytesAvailable() > 0 || socket->state() != QAbstractSocket::ConnectedState;
    });
    // Bytes that arrived before a hang-up still count, so the state is not consulted.
    co_return socket->bytesAvailable() > 0;
}

QCoro::Task<> closeConnection(QTcpSocket *socket, int timeoutMs)
{
    socket->disconnectFromHost();
    co_await waitOnSocket(socket, timeoutMs, [socket] {
        return socket->state() == QAbstractSocket::UnconnectedState;
    });
    if (socket->state() != QAbstractSocket::UnconnectedState)
        socket->abort();
}

} // namespace velmo
