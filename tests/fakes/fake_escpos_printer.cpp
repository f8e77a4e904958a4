/*
 * Plays a receipt printer over plain TCP and keeps the bytes of each connection for inspection.
 * accept() makes a shared record per socket, read() appends to it, answers status requests and
 * applies the cut, and close() marks the end once. Records are addressed by their position in
 * m_connections, which clear() can change, so the socket handlers look the position up afresh each
 * time. listen(), refuse() and stall() change only how new connections are met.
 */
#include "fakes/fake_escpos_printer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>

namespace velmo::test {

namespace {
const QByteArray kStatusRequest("\x10\x04\x01", 3);
}

FakeEscPosPrinter::FakeEscPosPrinter(QObject *parent) : QObject(parent) {}

FakeEscPosPrinter::~FakeEscPosPrinter()
{
    for (const auto &connection : std::as_const(m_connections)) {
        if (connection->socket) {
            // Handlers are detached first, or abort() would call back into this half-destroyed
            // object. The sockets have no parent, so they are deleted here.
            connection->socket->disconnect(this);
            connection->socket->abort();
            delete connection->socket;
        }
    }
}

bool FakeEscPosPrinter::listen(const QHostAddress &address, quint16 port)
{
    m_filler.reset();
    m_server = std::make_unique<QTcpServer>();
    connect(m_server.get(), &QTcpServer::newConnection, this, &FakeEscPosPrinter::accept);
    if (!m_server->listen(address, port)) {
        qWarning("FakeEscPosPrinter: cannot listen on %s:%u: %s", qPrintable(address.toString()),
                 uint(port), qPrintable(m_server->errorString()));
        m_server.reset();
        return false;
    }
    // Remembered for stall(), which binds the same address and port again, also after refuse().
    m_address = address;
    m_port = m_server->serverPort();
    return true;
}

void FakeEscPosPrinter::refuse()
{
    m_filler.reset();
    if (m_server)
        m_server->close();
}

// Needs an earlier successful listen() for the address and port. Replacing m_server frees the port
// before it is bound again; connections already accepted live on.
bool FakeEscPosPrinter::stall()
{
    // A listening socket whose accept queue holds one connection, never
    // accepted, and is full: the system drops every later handshake.
    m_filler.reset();
    m_server = std::make_unique<QTcpServer>();
    m_server->setListenBacklogSize(0);
    if (!m_server->listen(m_address, m_port))
        return false;
    // Keeps Qt from accepting the filler, which would free its place in the queue.
    m_server->pauseAccepting();
    m_filler = std::make_unique<QTcpSocket>();
    m_filler->connectToHost(m_address, m_port);
    // Blocks for up to two seconds, because the queue is full only once the filler is connected.
    return m_filler->waitForConnected(2000);
}

QList<QByteArray> FakeEscPosPrinter::connections() const
{
    QList<QByteArray> all;
    for (const auto &connection : m_connections)
        all.append(connection->bytes);
    return all;
}

QByteArray FakeEscPosPrinter::received(int connection) const
{
    return connection >= 0 && connection < m_connections.size()
               ? m_connections.at(connection)->bytes
               : QByteArray();
}

QByteArray FakeEscPosPrinter::allReceived() const
{
    QByteArray all;
    for (const auto &connection : m_connections)
        all += connection->bytes;
    return all;
}

bool FakeEscPosPrinter::isClosed(int connection) const
{
    return connection >= 0 && connection < m_connections.size() &&
           m_connections.at(connection)->closed;
}

int FakeEscPosPrinter::closedCount() const
{
    int count = 0;
    for (const auto &connection : m_connections)
        count += connection->closed ? 1 : 0;
    return count;
}

// Open connections stay, with empty records; closed ones are removed, so later indexes move down.
// A cut limit counts afresh, since it is measured against the recorded bytes.
void FakeEscPosPrinter::clear()
{
    for (const auto &connection : std::as_const(m_connections)) {
        connection->bytes.clear();
        connection->scanned = 0;
    }
    m_connections.erase(std::remove_if(m_connections.begin(), m_connections.end(),
                                       [](const auto &c) { return c->closed; }),
                        m_connections.end());
    m_statusRequests = 0;
    m_statusAnswers = 0;
}

void FakeEscPosPrinter::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // Detached from the server, which would otherwise delete its sockets when listen() or
        // stall() replaces it.
        socket->setParent(nullptr);
        auto connection = std::make_shared<Connection>();
        connection->socket = socket;
        m_connections.append(connection);
        const int index = int(m_connections.size()) - 1;
        connect(socket, &QTcpSocket::readyRead, this, [this, connection] {
            const int at = int(m_connections.indexOf(connection));
            if (at >= 0)
                read(at);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, connection] {
            const int at = int(m_connections.indexOf(connection));
            if (at >= 0) {
                // Collects bytes that arrived just before the client hung up; close() makes the
                // record unreadable.
                read(at);
                close(at);
            }
        });
        emit connectionOpened(index);
        if (socket->bytesAvailable() > 0)
            read(index);
    }
}

void FakeEscPosPrinter::read(int index)
{
    const std::shared_ptr<Connection> connection = m_connections.at(index);
    QTcpSocket *socket = connection->socket;
    if (!socket || connection->closed)
        return;
    QByteArray chunk = socket->readAll();
    if (chunk.isEmpty())
        return;
    bool cut = false;
    // With a limit of 10, 8 bytes recorded and 5 arriving, 2 are kept and the connection is cut.
    // Reaching the limit exactly cuts as well.
    if (m_cutAfter >= 0 && connection->bytes.size() + chunk.size() >= m_cutAfter) {
        chunk.truncate(m_cutAfter - connection->bytes.size());
        cut = true;
    }
    connection->bytes += chunk;
    // Status requests, also when one is split between two chunks.
    for (qsizetype at = connection->bytes.indexOf(kStatusRequest, connection->scanned); at >= 0;
         at = connection->bytes.indexOf(kStatusRequest, connection->scanned)) {
        connection->scanned = at + kStatusRequest.size();
        ++m_statusRequests;
        if (!m_silent && !cut) {
            socket->write(QByteArray(1, m_status));
            ++m_statusAnswers;
        }
    }
    // The last two bytes may begin a request. If 7 bytes end in 0x10 0x04, the search resumes at 5
    // and finds the request when 0x01 arrives. The maximum avoids going back into a request
    // already counted, or below zero.
    connection->scanned = std::max(connection->scanned, connection->bytes.size() - 2);
    emit bytesReceived(index);
    if (cut) {
        // Detached before the abort so that the disconnected handler does not run; close() then
        // reports the end, after bytesReceived.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
        close(index);
    }
}

void FakeEscPosPrinter::close(int index)
{
    const std::shared_ptr<Connection> connection = m_connections.at(index);
    if (connection->closed)
        return;
    connection->closed = true;
    if (connection->socket) {
        connection->socket->disconnect(this);
        connection->socket->deleteLater();
    }
    emit connectionClosed(index);
}

} // namespace velmo::test
