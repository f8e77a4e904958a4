#pragma once

#include <QString>
#include <QtGlobal>
#include <qcoro/qcorotask.h>

class QTcpSocket;

namespace velmo {

// Small steps for probing TCP hosts from a coroutine, each bounded by its
// own time-out and none running a nested event loop. The discoveries of
// printers, kiosks and peer devices are built from them.

// Resumes when the socket changes state or has data to read, or when
// `timeoutMs` has passed, whichever comes first. Callers look at the socket
// afterwards to see what happened.
QCoro::Task<> nextSocketEvent(QTcpSocket *socket, qint64 timeoutMs);

// Opens a TCP connection within `timeoutMs`; true when it is open. A refused
// connection ends at once, a silent host at the time-out; on failure the
// socket is aborted.
QCoro::Task<bool> connectWithin(QTcpSocket *socket, QString address, int port, int timeoutMs);

// Waits at most `timeoutMs` for the first data from the peer; true when
// there is data to read. A peer that hangs up or stays silent gives false.
// Nothing is read: the data stays in the socket.
QCoro::Task<bool> waitForData(QTcpSocket *socket, int timeoutMs);

// Closes the connection and waits for the close, at most `timeoutMs`; a
// connection still closing then (unwritten data the peer does not take) is
// aborted. The socket is unconnected afterwards.
QCoro::Task<> closeConnection(QTcpSocket *socket, int timeoutMs);

} // namespace velmo
