// The bounded TCP steps the discoveries are built from: connecting (accepted,
// refused, a host whose connection stays pending), waiting for the first
// data (an answer, a hang-up, silence) and closing (at once, or aborted when
// the peer takes no more data).
//
// Every peer is on 127.0.0.1 and listens on a port the system picks.

#include "platform/tcp_probe.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <memory>
#include <qcoro/qcorotask.h>

using namespace velmo;

namespace {

const QHostAddress kLoopback(QStringLiteral("127.0.0.1"));
const QByteArray kRequest("VELMO?\n");
const QByteArray kAnswer("VELMO\n");

// For the cases that run into their time-out: short, to keep the test fast.
constexpr int kShortTimeoutMs = 200;
// Never reached by a probe that ends on what the peer does.
constexpr int kLongTimeoutMs = 60000;

// One peer on loopback. The ones that accept act once they have read a
// request (any data), as the probed services do.
//   refuses        nothing listens on the port
//   answers        writes kAnswer
//   answersCloses  writes kAnswer and hangs up
//   hangsUp        hangs up without writing
//   silent         listens but never accepts: the system completes the
//                  connection, nothing is ever read or written
//   full           listens with no room for one more connection (the queue
//                  of connections waiting to be accepted is full): a
//                  connection to it stays pending (Linux drops the request),
//                  as with a host that does not answer
class Peer : public QObject
{
public:
    enum Kind { refuses, answers, answersCloses, hangsUp, silent, full };

    explicit Peer(Kind kind) : m_kind(kind)
    {
        connect(&m_server, &QTcpServer::newConnection, this, &Peer::accept);
    }

    bool start()
    {
        if (m_kind == full)
            m_server.setListenBacklogSize(0);
        if (!m_server.listen(kLoopback, 0))
            return false;
        m_port = m_server.serverPort();
        if (m_kind == refuses) {
            m_server.close();
            return true;
        }
        if (m_kind == silent || m_kind == full)
            m_server.pauseAccepting();
        if (m_kind == full) {
            // The one connection the queue holds.
            m_filler.connectToHost(kLoopback, m_port);
            return m_filler.waitForConnected(5000);
        }
        return true;
    }

    quint16 port() const { return m_port; }

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QIODevice::readyRead, this, [this, socket] {
                socket->readAll();
                if (m_kind == answers || m_kind == answersCloses)
                    socket->write(kAnswer);
                if (m_kind == answersCloses || m_kind == hangsUp)
                    socket->disconnectFromHost();
            });
        }
    }

    Kind m_kind;
    QTcpServer m_server;
    QTcpSocket m_filler;
    quint16 m_port = 0;
};

} // namespace

Q_DECLARE_METATYPE(Peer::Kind)

class TestTcpProbe : public QObject
{
    Q_OBJECT

private:
    bool startPeer(Peer::Kind kind)
    {
        m_peer = std::make_unique<Peer>(kind);
        return m_peer->start();
    }

    bool connectSocket(int timeoutMs)
    {
        return QCoro::waitFor(
            velmo::connectWithin(m_socket.get(), kLoopback.toString(), m_peer->port(), timeoutMs));
    }

    bool startConnected(Peer::Kind kind)
    {
        return startPeer(kind) && connectSocket(kLongTimeoutMs);
    }

    // Sends a request and waits for the first data of the answer.
    bool ask(int timeoutMs)
    {
        return m_socket->write(kRequest) == kRequest.size() &&
               QCoro::waitFor(velmo::waitForData(m_socket.get(), timeoutMs));
    }

    std::unique_ptr<Peer> m_peer;
    std::unique_ptr<QTcpSocket> m_socket;

private slots:
    void init() { m_socket = std::make_unique<QTcpSocket>(); }

    void cleanup()
    {
        m_socket.reset();
        m_peer.reset();
    }

    void connectWithin_data()
    {
        QTest::addColumn<Peer::Kind>("kind");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QAbstractSocket::SocketState>("state");

        QTest::newRow("accepting peer")
            << Peer::answers << kLongTimeoutMs << true << QAbstractSocket::ConnectedState;
        QTest::newRow("connection completed by the system, never accepted")
            << Peer::silent << kLongTimeoutMs << true << QAbstractSocket::ConnectedState;
        // Ends on the refusal, long before its time-out.
        QTest::newRow("refused") << Peer::refuses << kLongTimeoutMs << false
                                 << QAbstractSocket::UnconnectedState;
        // Ends at the time-out, with the pending connection aborted.
        QTest::newRow("pending past the time-out")
            << Peer::full << kShortTimeoutMs << false << QAbstractSocket::UnconnectedState;
        QTest::newRow("no time at all")
            << Peer::full << 0 << false << QAbstractSocket::UnconnectedState;
    }

    void connectWithin()
    {
        QFETCH(Peer::Kind, kind);
        QFETCH(int, timeoutMs);
        QFETCH(bool, connected);
        QFETCH(QAbstractSocket::SocketState, state);

        QVERIFY(startPeer(kind));
        QCOMPARE(connectSocket(timeoutMs), connected);
        QCOMPARE(m_socket->state(), state);
        if (kind == Peer::refuses)
            QCOMPARE(m_socket->error(), QAbstractSocket::ConnectionRefusedError);
    }

    void waitForData_data()
    {
        QTest::addColumn<Peer::Kind>("kind");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<bool>("hasData");
        QTest::addColumn<bool>("stillConnected");

        QTest::newRow("answer") << Peer::answers << kLongTimeoutMs << true << true;
        // The answer counts even though the peer has gone.
        QTest::newRow("answer, then hang-up")
            << Peer::answersCloses << kLongTimeoutMs << true << false;
        QTest::newRow("hang-up without a word")
            << Peer::hangsUp << kLongTimeoutMs << false << false;
        QTest::newRow("silence past the time-out")
            << Peer::silent << kShortTimeoutMs << false << true;
    }

    void waitForData()
    {
        QFETCH(Peer::Kind, kind);
        QFETCH(int, timeoutMs);
        QFETCH(bool, hasData);
        QFETCH(bool, stillConnected);

        QVERIFY(startConnected(kind));
        QCOMPARE(ask(timeoutMs), hasData);
        QCOMPARE(m_socket->state() == QAbstractSocket::ConnectedState, stillConnected);
        // Nothing is consumed: the caller reads the answer itself.
        QCOMPARE(m_socket->readAll(), hasData ? kAnswer : QByteArray());
    }

    void closeConnection_data()
    {
        QTest::addColumn<Peer::Kind>("kind");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<qsizetype>("unwritten");

        QTest::newRow("nothing left to write") << Peer::answers << kLongTimeoutMs << qsizetype(0);
        QTest::newRow("peer already gone") << Peer::hangsUp << kLongTimeoutMs << qsizetype(0);
        // Far more than the system buffers between two loopback sockets
        // hold: the close cannot finish, so it is aborted at the time-out.
        QTest::newRow("peer takes no more data")
            << Peer::silent << kShortTimeoutMs << qsizetype(64 * 1024 * 1024);
    }

    void closeConnection()
    {
        QFETCH(Peer::Kind, kind);
        QFETCH(int, timeoutMs);
        QFETCH(qsizetype, unwritten);

        QVERIFY(startConnected(kind));
        if (kind == Peer::hangsUp) {
            QVERIFY(!ask(kLongTimeoutMs));
            QCOMPARE(m_socket->state(), QAbstractSocket::UnconnectedState);
        }
        if (unwritten > 0)
            QCOMPARE(m_socket->write(QByteArray(unwritten, 'x')), unwritten);
        QCoro::waitFor(velmo::closeConnection(m_socket.get(), timeoutMs));
        QCOMPARE(m_socket->state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(m_socket->bytesToWrite(), qint64(0));
    }
};

QTEST_GUILESS_MAIN(TestTcpProbe)
#include "tst_tcp_probe.moc"
