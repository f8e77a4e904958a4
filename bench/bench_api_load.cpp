// The kiosk's API under a dashboard load, and what the customer's screen
// feels of it: a new database file with 100 000 orders (3 lines each) over
// one month, a kiosk server on loopback, then for a while (20 s unless
// given as the first argument, in seconds):
// - 4 dashboards reading GET /api/statistics?period=month back to back,
// - 50 staff devices polling GET /api/orders/open every second,
// - one probe reading GET /api/categories every 100 ms, timed;
// meanwhile a 16 ms timer on the main thread (the thread of the
// customer's screen, which runs the server's own event loop in a build
// without the server's threads) measures how late each tick comes.
// Each kind of client runs on a thread of its own, with keep-alive
// connections of plain sockets, so that the clients never wait for one
// another.
//
// A second argument, in ms, makes each GET /api/statistics take that much
// more CPU time on its worker (a busy loop before the route): the cost of
// the month's figures before the database kept their totals (about 500 ms
// with this file), to see that nothing waits behind slow figures.
//
// Prints the frame loop's lateness (p50, p99, max), the latency of
// GET /api/categories alone (before the load) and under the load, and the
// other requests' figures. Goals: lateness p99 <= 16 ms, categories p99
// under load <= 50 ms. Figures, never assertions: the program fails only
// when the server cannot be set up or answers with an error.

#include "bench_stats.h"
#include "models/iso_time.h"
#include "platform/clock.h"
#include "services/database/database_service.h"
#include "services/database/sqlite.h"
#include "services/network/kiosk_server.h"
#include "services/network/kiosk_tls.h"
#include "services/trust/paired_devices.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

using namespace velmo;

namespace {

constexpr int kOrders = 100000;
constexpr int kLinesPerOrder = 3;
constexpr int kProducts = 12;
constexpr int kOpenOrders = 24;
constexpr int kDashboards = 4;
constexpr int kPollers = 50;
constexpr int kPollIntervalMs = 1000;
constexpr int kProbeIntervalMs = 100;
constexpr int kFrameMs = 16;

// The orders straight into the file in one transaction: the newest few
// still open, one in twenty cancelled, the rest completed.
void fill(DatabaseService &database, const QDateTime &first, qint64 stepMs)
{
    sql::Connection &db = database.database();
    sql::Transaction transaction(db);
    sql::Statement orders = db.prepare(QStringLiteral(
        "INSERT INTO orders (id, restaurant_id, total_price, status, kiosk_id, created_at, "
        "updated_at) VALUES (?, 'restaurant_1', ?, ?, 'kiosk_1', ?, ?)"));
    sql::Statement lines = db.prepare(QStringLiteral(
        "INSERT INTO order_items (id, order_id, product_id, product_name, product_price, "
        "quantity, total_price) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    for (int i = 0; i < kOrders; ++i) {
        const QString id = QStringLiteral("order_%1").arg(1777600000000LL + i);
        const QString time = iso_time::format(first.addMSecs(stepMs * i));
        double total = 0.0;
        for (int line = 0; line < kLinesPerOrder; ++line) {
            const int product = (i * 7 + line * 5) % kProducts;
            const QString productId = QStringLiteral("prod_%1").arg(product);
            const double price = 150.0 + 25.0 * product;
            const int quantity = 1 + (i + line) % 3;
            total += price * quantity;
            lines.reset();
            lines.bind(1, id + u'_' + productId)
                .bind(2, id)
                .bind(3, productId)
                .bind(4, QStringLiteral("Produit numéro %1").arg(product))
                .bind(5, price)
                .bind(6, quantity)
                .bind(7, price * quantity);
            lines.run();
        }
        const char *status = i >= kOrders - kOpenOrders ? (i % 3 ? "pending" : "preparing")
                             : i % 20 == 0              ? "cancelled"
                                                        : "completed";
        orders.reset();
        orders.bind(1, id).bind(2, total).bind(3, status).bind(4, time).bind(5, time);
        orders.run();
    }
    transaction.commit();
}

void fillMenu(DatabaseService &database)
{
    for (int c = 0; c < 4; ++c) {
        database.saveCategory(
            QStringLiteral("cat_%1").arg(c), QStringLiteral("Catégorie %1").arg(c),
            QStringLiteral("Category %1").arg(c), QStringLiteral("فئة %1").arg(c), c);
    }
    for (int p = 0; p < kProducts; ++p) {
        database.saveProduct(QStringLiteral("prod_%1").arg(p),
                             QStringLiteral("Produit numéro %1").arg(p),
                             QStringLiteral("Product %1").arg(p), QStringLiteral("منتج %1").arg(p),
                             {}, {}, {}, 150.0 + 25.0 * p, QStringLiteral("cat_%1").arg(p % 4));
    }
}

// Latencies in ms, from any thread.
class Series
{
public:
    void add(double ms)
    {
        std::lock_guard lock(m_mutex);
        m_values.push_back(ms);
    }
    std::vector<double> values() const
    {
        std::lock_guard lock(m_mutex);
        return m_values;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_values.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<double> m_values;
};

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p / 100.0 * double(values.size())));
    return values[index];
}

std::atomic<int> g_failures = 0;

// How the clients reach the kiosk, as paired staff devices do: TLS pinned to
// its certificate, with a device's token.
struct Link
{
    QSslCertificate certificate;
    QByteArray token;
};

// One keep-alive connection that sends one request, reads its answer, and
// sends again: at once (back to back) or on its timer.
class Client : public QObject
{
public:
    Client(quint16 port, QByteArray path, int intervalMs, Series *series, Link link)
        : m_port(port),
          m_request("GET " + path + " HTTP/1.1\r\nHost: kiosk\r\nAuthorization: Bearer " +
                    link.token + "\r\n\r\n"),
          m_intervalMs(intervalMs), m_series(series), m_link(std::move(link))
    {
    }

    void start()
    {
        m_socket = new QSslSocket(this);
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_socket->setSslConfiguration(pinnedConfiguration(m_link.certificate));
        m_socket->ignoreSslErrors(pinnedErrors(m_link.certificate));
        connect(m_socket, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
        connect(m_socket, &QSslSocket::encrypted, this, [this] {
            if (m_intervalMs <= 0) {
                send();
                return;
            }
            auto *timer = new QTimer(this);
            timer->setTimerType(Qt::PreciseTimer);
            timer->setInterval(m_intervalMs);
            connect(timer, &QTimer::timeout, this, [this] {
                if (!m_busy)
                    send();
                else
                    ++m_overruns;
            });
            // Spread over the interval, as devices started at other times.
            QTimer::singleShot(int(QRandomGenerator::global()->bounded(m_intervalMs)), this,
                               [this, timer] {
                                   timer->start();
                                   send();
                               });
        });
        connect(m_socket, &QTcpSocket::disconnected, this, [this] {
            if (!m_stopping)
                ++g_failures;
        });
        m_socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_port);
    }

    void stop()
    {
        m_stopping = true;
        m_socket->abort();
    }

    int overruns() const { return m_overruns; }

private:
    void send()
    {
        if (m_stopping)
            return;
        m_busy = true;
        m_sent.start();
        m_socket->write(m_request);
    }

    void onReadyRead()
    {
        m_buffer += m_socket->readAll();
        for (;;) {
            const qsizetype end = m_buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = m_buffer.left(end).toLower();
            const qsizetype at = head.indexOf("content-length:");
            if (at < 0) {
                ++g_failures;
                m_buffer.clear();
                return;
            }
            const qsizetype lineEnd = head.indexOf('\r', at);
            const qint64 length = head.mid(at + 15, lineEnd - at - 15).trimmed().toLongLong();
            if (m_buffer.size() < end + 4 + length)
                return;
            if (!m_buffer.startsWith("HTTP/1.1 200"))
                ++g_failures;
            m_buffer.remove(0, end + 4 + length);
            m_series->add(double(m_sent.nsecsElapsed()) / 1e6);
            m_busy = false;
            if (m_intervalMs <= 0)
                send();
        }
    }

    quint16 m_port;
    QByteArray m_request;
    int m_intervalMs;
    Series *m_series;
    Link m_link;
    QSslSocket *m_socket = nullptr;
    QByteArray m_buffer;
    QElapsedTimer m_sent;
    bool m_busy = false;
    bool m_stopping = false;
    int m_overruns = 0;
};

// Clients of one kind on a thread of their own.
class ClientThread
{
public:
    ClientThread(const char *name, quint16 port, const QByteArray &path, int count, int intervalMs,
                 const Link &link)
    {
        m_thread.setObjectName(QString::fromLatin1(name));
        for (int i = 0; i < count; ++i) {
            auto client = std::make_unique<Client>(port, path, intervalMs, &series, link);
            client->moveToThread(&m_thread);
            m_clients.push_back(std::move(client));
        }
    }
    ~ClientThread() { stop(); }

    void start()
    {
        m_thread.start();
        for (const auto &client : m_clients)
            QMetaObject::invokeMethod(client.get(), [c = client.get()] { c->start(); });
    }

    void stop()
    {
        if (!m_thread.isRunning())
            return;
        for (const auto &client : m_clients)
            QMetaObject::invokeMethod(
                client.get(), [c = client.get()] { c->stop(); }, Qt::BlockingQueuedConnection);
        for (auto &client : m_clients) {
            Client *raw = client.release();
            QMetaObject::invokeMethod(
                raw, [raw] { delete raw; }, Qt::BlockingQueuedConnection);
        }
        m_clients.clear();
        m_thread.quit();
        m_thread.wait();
    }

    Series series;

private:
    QThread m_thread;
    std::vector<std::unique_ptr<Client>> m_clients;
};

// The main thread's frame loop: a 16 ms single-shot timer started again at
// each tick; its lateness is how long after its 16 ms it came.
class FrameLoop : public QObject
{
public:
    void start()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const double elapsed = double(m_since.nsecsElapsed()) / 1e6;
            if (m_recording)
                m_lateness.push_back(std::max(0.0, elapsed - kFrameMs));
            m_since.start();
            m_timer.start(kFrameMs);
        });
        m_since.start();
        m_timer.start(kFrameMs);
    }
    void record(bool on) { m_recording = on; }
    const std::vector<double> &lateness() const { return m_lateness; }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    bool m_recording = false;
    std::vector<double> m_lateness;
};

// Runs the event loop of this thread for `ms`.
void runFor(int ms)
{
    QTimer::singleShot(ms, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
}

void printSeries(const char *what, const std::vector<double> &values)
{
    std::printf("%-44s n %6zu  p50 %8.2f ms  p99 %8.2f ms  max %8.2f ms\n", what, values.size(),
                percentile(values, 50), percentile(values, 99),
                values.empty() ? 0.0 : *std::max_element(values.begin(), values.end()));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 20;
    const int reportCostMs = argc > 2 ? std::max(0, QString::fromLocal8Bit(argv[2]).toInt()) : 0;

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary directory\n");
        return 1;
    }
    // The month of May, its orders 26 s apart; "now" is its last evening.
    const QDateTime monthStart(QDate(2026, 5, 1), QTime(0, 0, 1));
    ManualClock clock(QDateTime(QDate(2026, 5, 31), QTime(23, 30)));
    Clock::setInstance(&clock);

    DatabaseService database(dir.filePath(QStringLiteral("restaurant_database.db")));
    database.initialize();
    fillMenu(database);
    fill(database, monthStart, 26'000);

    auto server = std::make_unique<KioskServer>(database);
    server->setPicturesDirectory(dir.filePath(QStringLiteral("pictures")));
    if (!server->startServer(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "the server does not listen\n");
        return 1;
    }
    const quint16 port = server->serverPort();
    const Link link{
        server->certificate().certificate(),
        PairedDevices(database).pair(QStringLiteral("bench"), DeviceRole::admin).token.toLatin1()};
    if (reportCostMs > 0) {
        server->setRouteHook([reportCostMs](const ApiRequest &request) {
            if (request.url().path() != QLatin1String("/api/statistics"))
                return;
            QElapsedTimer spent;
            spent.start();
            volatile quint64 spin = 0;
            while (spent.elapsed() < reportCostMs)
                spin = spin + 1;
        });
    }

    FrameLoop frames;
    frames.start();

    // The probe alone first.
    ClientThread probe("probe", port, "/api/categories", 1, kProbeIntervalMs, link);
    probe.start();
    runFor(3000);
    const std::vector<double> alone = probe.series.values();
    probe.series.clear();

    ClientThread dashboards("dashboards", port, "/api/statistics?period=month", kDashboards, 0,
                            link);
    ClientThread pollers("pollers", port, "/api/orders/open", kPollers, kPollIntervalMs, link);
    dashboards.start();
    pollers.start();
    // A moment for every client to be connected and at work.
    runFor(2000);
    probe.series.clear();
    dashboards.series.clear();
    pollers.series.clear();
    frames.record(true);
    runFor(seconds * 1000);
    frames.record(false);
    const std::vector<double> loaded = probe.series.values();
    const std::vector<double> figures = dashboards.series.values();
    const std::vector<double> polls = pollers.series.values();
    probe.stop();
    dashboards.stop();
    pollers.stop();
    server.reset();
    Clock::setInstance(nullptr);

    const std::vector<double> &lateness = frames.lateness();
    std::printf("API under load: %d orders x %d lines in the month, %s build, %d s\n", kOrders,
                kLinesPerOrder, bench::buildKind(), seconds);
    std::printf("load: %d x GET /api/statistics?period=month back to back, %d x GET "
                "/api/orders/open every %d ms\n",
                kDashboards, kPollers, kPollIntervalMs);
    if (reportCostMs > 0)
        std::printf("each GET /api/statistics made %d ms of CPU longer\n", reportCostMs);
    printSeries("UI frame loop: lateness of a 16 ms tick", lateness);
    printSeries("GET /api/categories alone (every 100 ms)", alone);
    printSeries("GET /api/categories under the load", loaded);
    printSeries("GET /api/statistics?period=month", figures);
    printSeries("GET /api/orders/open", polls);
    const double lagP99 = percentile(lateness, 99);
    const double categoriesP99 = percentile(loaded, 99);
    std::printf("goal: frame lateness p99 <= 16 ms: %s (%.2f ms)\n", bench::yesNo(lagP99 <= 16.0),
                lagP99);
    std::printf("goal: categories p99 under load <= 50 ms: %s (%.2f ms)\n",
                bench::yesNo(categoriesP99 <= 50.0), categoriesP99);
    if (g_failures > 0) {
        std::printf("failed or refused requests: %d\n", int(g_failures));
        return 1;
    }
    return 0;
}
