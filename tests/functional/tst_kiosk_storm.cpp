// The kiosk as a process taking orders through its API on loopback, under
// faults: killed with SIGKILL at random moments while several clients post
// orders, and started again each time, the clients sending again every
// order whose answer they did not get; its clock stepped forward and back
// across midnight (libfaketime, for the kiosk process only); every
// acknowledged order reaching the disk before its answer (the kiosk traced
// with strace); and files that cannot take orders at start.
//
// After the storm the file holds every acknowledged order once, each with
// all its lines and its kitchen ticket, nothing half-stored, and numbers of
// the day that are never given twice.
//
// The clients are an admin station paired with the kiosk (a device put in
// its file once it started): TLS pinned to the kiosk's certificate, with
// the device's token.

#include "models/order.h"
#include "services/database/database_service.h"
#include "services/database/sqlite.h"
#include "services/trust/paired_devices.h"
#include "support/sql_helpers.h"
#include "support/test_files.h"
#include "support/test_process.h"
#include "support/test_support.h"
#include "support/tls_client.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <deque>
#include <functional>
#include <memory>
#include <set>

using namespace velmo;

namespace {

// How long the storm lasts, and its kills at most.
constexpr int kStormMs = 35'000;
constexpr int kMaxKills = 300;
// A kill comes this long after the kiosk said it listens.
constexpr int kKillAfterMinMs = 10;
constexpr int kKillAfterMaxMs = 250;
constexpr int kClients = 4;

const QString kFaketimeLibrary =
    QStringLiteral("/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1");

// One order the clients post: its body, and what the file must hold of it.
struct Posted
{
    QString id;
    QByteArray body;
    int lines = 0;
    bool acknowledged = false;
};

QByteArray postedBody(const QString &id, int lines, QRandomGenerator &random)
{
    QJsonArray items;
    double total = 0.0;
    for (int i = 0; i < lines; ++i) {
        const double price = 50.0 * (1 + random.bounded(40));
        const int quantity = 1 + random.bounded(4);
        items.append(QJsonObject{{"productId", QStringLiteral("prod_%1").arg(i)},
                                 {"productName", QStringLiteral("Produit %1").arg(i)},
                                 {"productPrice", price},
                                 {"quantity", quantity}});
        total += price * quantity;
    }
    return QJsonDocument(QJsonObject{{"id", id},
                                     {"restaurantId", "restaurant_1"},
                                     {"totalPrice", total},
                                     {"status", "pending"},
                                     {"createdAt", "2026-01-01T12:00:00.000"},
                                     {"kioskId", "kiosk_storm"},
                                     {"items", items}})
        .toJson(QJsonDocument::Compact);
}

// The clients' pairing with the kiosk of the case: the certificate they pin
// and the token they send.
struct Trust
{
    QString dataDir;
    QSslCertificate pinned;
    QByteArray token;
};
Trust g_trust;

QByteArray postRequest(const QByteArray &body)
{
    return "POST /api/orders HTTP/1.1\r\nHost: kiosk\r\nContent-Type: application/json\r\n"
           "Authorization: Bearer " +
           g_trust.token + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" +
           body;
}

// One HTTP answer taken from the front of `received`, when it is whole.
std::optional<std::pair<int, QByteArray>> takeAnswer(QByteArray &received)
{
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (end < 0)
        return std::nullopt;
    const QList<QByteArray> lines = received.left(end).split('\n');
    const int status = lines.value(0).split(' ').value(1).toInt();
    qsizetype length = -1;
    for (const QByteArray &line : lines) {
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    }
    if (length < 0 || received.size() < end + 4 + length)
        return std::nullopt;
    const QByteArray body = received.mid(end + 4, length);
    received.remove(0, end + 4 + length);
    return std::pair{status, body};
}

// Clients posting orders to one kiosk, each on its own keep-alive
// connection, one request at a time, driven by the event loop. An order
// whose answer did not come (the kiosk died) goes back to be sent again.
class OrderStream : public QObject
{
public:
    OrderStream(std::deque<Posted> &orders, std::deque<qsizetype> &toSend,
                std::function<qsizetype()> newOrder)
        : m_orders(orders), m_toSend(toSend), m_newOrder(std::move(newOrder))
    {
    }

    // `newOrders`: how many new orders to make besides those waiting to be
    // sent again; -1: no end.
    void start(quint16 port, int clients, int newOrders)
    {
        m_newLeft = newOrders;
        for (int i = 0; i < clients; ++i) {
            auto client = std::make_shared<Client>();
            client->socket = new QSslSocket(this);
            connect(client->socket, &QSslSocket::encrypted, this,
                    [this, client] { next(*client); });
            connect(client->socket, &QTcpSocket::readyRead, this, [this, client] {
                client->received += client->socket->readAll();
                while (auto answer = takeAnswer(client->received))
                    answered(*client, answer->first, answer->second);
            });
            connect(client->socket, &QTcpSocket::disconnected, this,
                    [this, client] { lost(*client); });
            connect(client->socket, &QTcpSocket::errorOccurred, this,
                    [this, client](QAbstractSocket::SocketError) { lost(*client); });
            test::pinSocket(*client->socket, g_trust.pinned);
            client->socket->connectToHostEncrypted(QHostAddress(QHostAddress::LocalHost).toString(),
                                                   port);
            m_clients.push_back(client);
        }
    }

    // Every client's order in flight goes back to be sent again.
    void stop()
    {
        for (const auto &client : m_clients) {
            lost(*client);
            client->socket->disconnect(this);
            client->socket->abort();
            client->socket->deleteLater();
        }
        m_clients.clear();
    }

    // Every order sent and answered.
    bool done() const
    {
        if (!m_toSend.empty() || m_newLeft != 0)
            return false;
        for (const auto &client : m_clients) {
            if (client->inFlight >= 0)
                return false;
        }
        return true;
    }

    int answers() const { return m_answers; }
    // Orders whose answer did not come.
    int lostAnswers() const { return m_lost; }
    QStringList faults() const { return m_faults; }

private:
    struct Client
    {
        QSslSocket *socket = nullptr;
        QByteArray received;
        qsizetype inFlight = -1;
        bool gone = false;
    };

    void next(Client &client)
    {
        if (client.gone)
            return;
        qsizetype index = -1;
        if (!m_toSend.empty()) {
            index = m_toSend.front();
            m_toSend.pop_front();
        } else if (m_newLeft != 0) {
            index = m_newOrder();
            if (m_newLeft > 0)
                --m_newLeft;
        }
        if (index < 0)
            return;
        client.inFlight = index;
        client.socket->write(postRequest(m_orders[size_t(index)].body));
    }

    void answered(Client &client, int status, const QByteArray &body)
    {
        if (client.inFlight < 0)
            return;
        Posted &order = m_orders[size_t(client.inFlight)];
        const QByteArray expected = R"({"success": true, "orderId": ")" + order.id.toUtf8() + "\"}";
        if (status == 200 && body == expected)
            order.acknowledged = true;
        else
            m_faults << QStringLiteral("%1: %2 %3")
                            .arg(order.id)
                            .arg(status)
                            .arg(QString::fromUtf8(body));
        ++m_answers;
        client.inFlight = -1;
        next(client);
    }

    void lost(Client &client)
    {
        client.gone = true;
        if (client.inFlight >= 0) {
            m_toSend.push_front(client.inFlight);
            client.inFlight = -1;
            ++m_lost;
        }
    }

    std::deque<Posted> &m_orders;
    std::deque<qsizetype> &m_toSend;
    std::function<qsizetype()> m_newOrder;
    std::vector<std::shared_ptr<Client>> m_clients;
    int m_newLeft = -1;
    int m_answers = 0;
    int m_lost = 0;
    QStringList m_faults;
};

} // namespace

class TestKioskStorm : public QObject
{
    Q_OBJECT

private:
    QProcessEnvironment kioskEnvironment(const QString &dataDir) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // A base where nothing listens: no printer is found, so every
        // kitchen ticket stays in the queue where the checks look for it.
        environment.insert(QStringLiteral("VELMO_SCAN_SUBNETS"), QStringLiteral("127.0.251"));
        environment.insert(QStringLiteral("VELMO_PRINTER_PROBE_ADDRESSES"),
                           QStringLiteral("127.0.251.200"));
        environment.insert(QStringLiteral("VELMO_KIOSK_LISTEN"), QStringLiteral("127.0.0.1:0"));
        environment.insert(QStringLiteral("KIOSK_MODE"), QStringLiteral("window"));
        environment.insert(QStringLiteral("DEVICE_ROLE"), QStringLiteral("kiosk"));
        environment.insert(QStringLiteral("DEVICE_ID"), QStringLiteral("kiosk_storm"));
        environment.insert(QStringLiteral("VELMO_DATA_DIR"), dataDir);
        return environment;
    }

    // Starts the kiosk; its port once it listens, 0 when it did not say.
    quint16 startKiosk(QProcess &kiosk, const QProcessEnvironment &environment)
    {
        kiosk.setProcessChannelMode(QProcess::MergedChannels);
        kiosk.setProcessEnvironment(environment);
        kiosk.start(QStringLiteral(VELMO_EXECUTABLE), QStringList{});
        if (!kiosk.waitForStarted())
            return 0;
        m_output.clear();
        const QString line = test::waitForLine(
            kiosk, QStringLiteral("Kiosk server started on port "), m_output, 30000);
        const auto port = quint16(line.section(u' ', -1).toUInt());
        // The clients pair once per data directory, once the kiosk made its
        // certificate and file.
        const QString dataDir = environment.value(QStringLiteral("VELMO_DATA_DIR"));
        if (port != 0 && g_trust.dataDir != dataDir) {
            DatabaseService database(
                QDir(dataDir).filePath(QStringLiteral("restaurant_database.db")));
            g_trust = {dataDir, test::kioskCertificate(dataDir),
                       PairedDevices(database)
                           .pair(QStringLiteral("storm"), DeviceRole::admin)
                           .token.toLatin1()};
        }
        return port;
    }

    // Sends every order waiting to be sent again, then `count` new ones,
    // one at a time; false when they were not all answered in time.
    bool postOrders(quint16 port, std::deque<Posted> &orders, std::deque<qsizetype> &toSend,
                    const std::function<qsizetype()> &newOrder, int count, QStringList *faults)
    {
        OrderStream stream(orders, toSend, newOrder);
        stream.start(port, 1, count);
        const bool finished = QTest::qWaitFor([&] { return stream.done(); }, 60000);
        stream.stop();
        *faults << stream.faults();
        return finished;
    }

    QString m_output;

private slots:
    // Killed at random while four clients post orders, again and again:
    // every order the kiosk acknowledged is stored once, with its lines and
    // its kitchen ticket; every order sent again after a lost answer is
    // answered as the first time; nothing is half-stored; no number of the
    // day is given twice.
    void killedAtRandomWhileTakingOrders()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QProcessEnvironment environment = kioskEnvironment(dir.path());
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("random seed %u", seed);
        QRandomGenerator random(seed);

        std::deque<Posted> orders;
        std::deque<qsizetype> toSend;
        const auto newOrder = [&]() -> qsizetype {
            Posted order;
            order.id = QStringLiteral("order_storm_%1").arg(orders.size());
            order.lines = 1 + random.bounded(4);
            order.body = postedBody(order.id, order.lines, random);
            orders.push_back(order);
            return qsizetype(orders.size() - 1);
        };

        QStringList faults;
        QElapsedTimer storm;
        storm.start();
        int kills = 0;
        int lostAnswers = 0;
        while (storm.elapsed() < kStormMs && kills < kMaxKills) {
            QProcess kiosk;
            const quint16 port = startKiosk(kiosk, environment);
            QVERIFY2(port != 0, qPrintable(m_output));
            OrderStream stream(orders, toSend, newOrder);
            stream.start(port, kClients, -1);
            QTest::qWait(int(random.bounded(kKillAfterMinMs, kKillAfterMaxMs + 1)));
            kiosk.kill();
            QVERIFY(kiosk.waitForFinished(10000));
            QCOMPARE(kiosk.exitStatus(), QProcess::CrashExit);
            stream.stop();
            faults << stream.faults();
            lostAnswers += stream.lostAnswers();
            ++kills;
        }

        // Started once more: every order whose answer was lost is sent
        // again and answered, then a few new ones.
        QProcess kiosk;
        const quint16 port = startKiosk(kiosk, environment);
        QVERIFY2(port != 0, qPrintable(m_output));
        QVERIFY(postOrders(port, orders, toSend, newOrder, 20, &faults));
        kiosk.kill();
        QVERIFY(kiosk.waitForFinished(10000));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.mid(0, 5).join(u'\n')));

        qsizetype acknowledged = 0;
        for (const Posted &order : orders)
            acknowledged += order.acknowledged;
        qInfo("%d kills in %lld ms, %zu orders posted, %lld acknowledged, %d sent again after "
              "a lost answer",
              kills, qlonglong(storm.elapsed()), orders.size(), qlonglong(acknowledged),
              lostAnswers);
        QVERIFY(kills >= 20);
        // Kills came while orders were on their way.
        QVERIFY(lostAnswers > 0);

        sql::Connection db(dir.filePath(QStringLiteral("restaurant_database.db")));
        QMap<QString, int> linesOf;
        QMap<QString, int> ticketsOf;
        for (const QVariantMap &row :
             test::rows(db, QStringLiteral("SELECT order_id, count(*) AS n FROM order_items "
                                           "GROUP BY order_id")))
            linesOf.insert(row.value("order_id").toString(), row.value("n").toInt());
        for (const QVariantMap &row :
             test::rows(db, QStringLiteral("SELECT order_id, count(*) AS n FROM "
                                           "kitchen_ticket_queue GROUP BY order_id")))
            ticketsOf.insert(row.value("order_id").toString(), row.value("n").toInt());
        const QList<QVariantMap> stored = test::rows(
            db, QStringLiteral("SELECT id, number, created_at FROM orders ORDER BY rowid"));

        QSet<QString> storedIds;
        std::map<QString, std::set<int>> numbersOfDay;
        for (const QVariantMap &row : stored) {
            const QString id = row.value("id").toString();
            storedIds.insert(id);
            const QString day = row.value("created_at").toString().left(10);
            const int number = row.value("number").toInt();
            QVERIFY2(
                numbersOfDay[day].insert(number).second,
                qPrintable(QStringLiteral("number %1 given twice on %2").arg(number).arg(day)));
            QVERIFY2(number == int(numbersOfDay[day].size()),
                     qPrintable(QStringLiteral("%1 got %2").arg(id).arg(number)));
        }
        // Every acknowledged order is there (every order was, in the end),
        // and nothing else; each whole, with its kitchen ticket.
        QCOMPARE(stored.size(), qsizetype(orders.size()));
        for (const Posted &order : orders) {
            QVERIFY2(order.acknowledged, qPrintable(order.id));
            QVERIFY2(storedIds.contains(order.id), qPrintable(order.id));
            QCOMPARE(linesOf.value(order.id), order.lines);
            QCOMPARE(ticketsOf.value(order.id), 1);
        }
        QCOMPARE(test::scalar(db, QStringLiteral("SELECT count(*) FROM order_items WHERE "
                                                 "order_id NOT IN (SELECT id FROM orders)"))
                     .toInt(),
                 0);
        QCOMPARE(qsizetype(ticketsOf.size()), stored.size());
    }

    // The kiosk's clock (and only the kiosk's) goes past midnight, back
    // across it, and on to a later day while orders come: the numbers go
    // on with the later day when the clock steps back, so two orders the
    // kitchen works through never share one; a later day starts at 1.
    void clockSteppedBackAcrossMidnight()
    {
        if (!QFileInfo::exists(kFaketimeLibrary))
            QSKIP("libfaketime is not installed (Debian package faketime)");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString clockFile = dir.filePath(QStringLiteral("kiosk-clock"));
        const auto setClock = [&](const char *time) {
            QFile file(clockFile);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QByteArray("@") + time + '\n');
        };
        setClock("2026-03-15 23:58:00");
        QProcessEnvironment environment = kioskEnvironment(dir.path());
        environment.insert(QStringLiteral("LD_PRELOAD"), kFaketimeLibrary);
        environment.insert(QStringLiteral("FAKETIME_TIMESTAMP_FILE"), clockFile);
        environment.insert(QStringLiteral("FAKETIME_NO_CACHE"), QStringLiteral("1"));
        // Timers run on the real monotonic clock.
        environment.insert(QStringLiteral("DONT_FAKE_MONOTONIC"), QStringLiteral("1"));

        QProcess kiosk;
        const quint16 port = startKiosk(kiosk, environment);
        QVERIFY2(port != 0, qPrintable(m_output));

        std::deque<Posted> orders;
        std::deque<qsizetype> toSend;
        QRandomGenerator random(7);
        const auto newOrder = [&]() -> qsizetype {
            Posted order;
            order.id = QStringLiteral("order_clock_%1").arg(orders.size());
            order.lines = 1;
            order.body = postedBody(order.id, order.lines, random);
            orders.push_back(order);
            return qsizetype(orders.size() - 1);
        };
        QStringList faults;
        // Before midnight, after it, back before it, a day later.
        QVERIFY(postOrders(port, orders, toSend, newOrder, 5, &faults));
        setClock("2026-03-16 00:00:30");
        QVERIFY(postOrders(port, orders, toSend, newOrder, 5, &faults));
        setClock("2026-03-15 23:59:00");
        QVERIFY(postOrders(port, orders, toSend, newOrder, 5, &faults));
        setClock("2026-03-17 09:00:00");
        QVERIFY(postOrders(port, orders, toSend, newOrder, 3, &faults));
        kiosk.kill();
        QVERIFY(kiosk.waitForFinished(10000));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));

        sql::Connection db(dir.filePath(QStringLiteral("restaurant_database.db")));
        QStringList days;
        QList<int> numbers;
        for (const QVariantMap &row : test::rows(
                 db, QStringLiteral("SELECT number, created_at FROM orders ORDER BY rowid"))) {
            numbers << row.value("number").toInt();
            days << row.value("created_at").toString().left(10);
        }
        QCOMPARE(days,
                 (QStringList{"2026-03-15", "2026-03-15", "2026-03-15", "2026-03-15", "2026-03-15",
                              "2026-03-16", "2026-03-16", "2026-03-16", "2026-03-16", "2026-03-16",
                              "2026-03-15", "2026-03-15", "2026-03-15", "2026-03-15", "2026-03-15",
                              "2026-03-17", "2026-03-17", "2026-03-17"}));
        QCOMPARE(numbers, (QList<int>{1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 2, 3}));
    }

    // Each acknowledged order has reached the disk before its answer: the
    // kiosk, traced while it takes orders, syncs its file at least once
    // per order.
    void acknowledgedOrdersReachTheDisk()
    {
        const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
        if (strace.isEmpty())
            QSKIP("strace is not installed");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QProcess kiosk;
        const quint16 port = startKiosk(kiosk, kioskEnvironment(dir.path()));
        QVERIFY2(port != 0, qPrintable(m_output));

        const QString summary = dir.filePath(QStringLiteral("syncs.txt"));
        QProcess tracer;
        tracer.setProcessChannelMode(QProcess::MergedChannels);
        tracer.start(strace,
                     {QStringLiteral("-f"), QStringLiteral("-c"), QStringLiteral("-o"), summary,
                      QStringLiteral("-e"), QStringLiteral("trace=fsync,fdatasync"),
                      QStringLiteral("-p"), QString::number(kiosk.processId())});
        QVERIFY(tracer.waitForStarted());
        QString traced;
        if (!test::waitForOutput(tracer, QStringLiteral("attached"), traced, 10000)) {
            kiosk.kill();
            kiosk.waitForFinished(10000);
            QSKIP(qPrintable(QStringLiteral("strace cannot trace the kiosk here: ") + traced));
        }

        constexpr int kOrders = 25;
        std::deque<Posted> orders;
        std::deque<qsizetype> toSend;
        QRandomGenerator random(11);
        const auto newOrder = [&]() -> qsizetype {
            Posted order;
            order.id = QStringLiteral("order_sync_%1").arg(orders.size());
            order.lines = 2;
            order.body = postedBody(order.id, order.lines, random);
            orders.push_back(order);
            return qsizetype(orders.size() - 1);
        };
        QStringList faults;
        QVERIFY(postOrders(port, orders, toSend, newOrder, kOrders, &faults));
        ::kill(pid_t(tracer.processId()), SIGINT);
        QVERIFY(tracer.waitForFinished(10000));
        kiosk.kill();
        QVERIFY(kiosk.waitForFinished(10000));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));

        QFile file(summary);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString table = QString::fromUtf8(file.readAll());
        int syncs = 0;
        static const QRegularExpression row(
            QStringLiteral(
                "^\\s*[\\d.]+\\s+[\\d.]+\\s+\\d+\\s+(\\d+)(?:\\s+\\d+)?\\s+(fsync|fdatasync)\\s*$"),
            QRegularExpression::MultilineOption);
        for (auto match = row.globalMatch(table); match.hasNext();)
            syncs += match.next().captured(1).toInt();
        qInfo("%d syncs for %d acknowledged orders", syncs, kOrders);
        QVERIFY2(syncs >= kOrders, qPrintable(table));
    }

    // A file that cannot take orders stops the start with the reason and is
    // left as it was; an empty file is kept aside, a new one made, and the
    // audit log says so once.
    void fileThatCannotTakeOrdersAtStart_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("cut short at its end") << "cut";
        QTest::newRow("empty") << "empty";
    }

    void fileThatCannotTakeOrdersAtStart()
    {
        QFETCH(QString, file);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("restaurant_database.db"));
        const QProcessEnvironment environment = kioskEnvironment(dir.path());
        const QStringList selfTest{QStringLiteral("--self-test")};
        if (file == QLatin1String("cut")) {
            // A file with orders, cut short as by a copy that stopped.
            QProcess kiosk;
            const quint16 port = startKiosk(kiosk, environment);
            QVERIFY2(port != 0, qPrintable(m_output));
            std::deque<Posted> orders;
            std::deque<qsizetype> toSend;
            QRandomGenerator random(3);
            const auto newOrder = [&]() -> qsizetype {
                Posted order;
                order.id = QStringLiteral("order_%1").arg(orders.size());
                order.lines = 4;
                order.body = postedBody(order.id, order.lines, random);
                orders.push_back(order);
                return qsizetype(orders.size() - 1);
            };
            QStringList faults;
            QVERIFY(postOrders(port, orders, toSend, newOrder, 300, &faults));
            kiosk.terminate();
            QVERIFY(kiosk.waitForFinished(10000));
            {
                sql::Connection db(path);
                db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            }
            QFile cut(path);
            QVERIFY(cut.resize(cut.size() * 2 / 3));
            const QByteArray before = test::fileDigest(path);
            const test::Run run =
                test::runProgram(QStringLiteral(VELMO_EXECUTABLE), selfTest, environment);
            QCOMPARE(run.exitCode, 1);
            QVERIFY2(run.out.contains(QStringLiteral("Cannot open the database ") + path +
                                      QStringLiteral(": The database file is damaged")),
                     qPrintable(run.out));
            QVERIFY(!run.out.contains(QStringLiteral("self-test passed")));
            QCOMPARE(test::fileDigest(path), before);
            return;
        }
        {
            QFile empty(path);
            QVERIFY(empty.open(QIODevice::WriteOnly));
        }
        const test::Run first =
            test::runProgram(QStringLiteral(VELMO_EXECUTABLE), selfTest, environment);
        QVERIFY2(first.exitCode == 0, qPrintable(first.out + first.err));
        QVERIFY2(first.out.contains(QStringLiteral("was empty (0 bytes)")), qPrintable(first.out));
        const QStringList kept =
            QDir(dir.path())
                .entryList({QStringLiteral("restaurant_database.db.empty-*")}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(QFileInfo(dir.filePath(kept.first())).size(), 0);
        QVERIFY2(
            test::runProgram(QStringLiteral(VELMO_EXECUTABLE), selfTest, environment).exitCode == 0,
            "second start");
        sql::Connection db(path);
        const QList<QVariantMap> entries =
            test::rows(db, QStringLiteral("SELECT details FROM audit_log WHERE action = ?"),
                       {QStringLiteral("databaseFileReplaced")});
        QCOMPARE(entries.size(), 1);
        QVERIFY(entries.first().value("details").toString().contains(kept.first()));
    }
};

QTEST_GUILESS_MAIN(TestKioskStorm)
#include "tst_kiosk_storm.moc"
