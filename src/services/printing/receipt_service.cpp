#include "services/printing/receipt_service.h"

#include "models/ids.h"
#include "models/money.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "services/printing/escpos_builder.h"

#include <QDeadlineTimer>
#include <QLocale>
#include <QTcpSocket>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <coroutine>
#include <stdexcept>

namespace velmo {

namespace {

using std::chrono::milliseconds;

// A failure while talking to a printer: its message is the error printed.
class PrinterError : public std::runtime_error
{
public:
    explicit PrinterError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

milliseconds remaining(const QDeadlineTimer &deadline)
{
    using namespace std::chrono;
    return std::max(milliseconds(0), ceil<milliseconds>(deadline.remainingTimeAsDuration()));
}

// How long a socket may take to finish closing once every byte was handed
// over.
constexpr int kCloseGraceMs = 5000;

} // namespace

// One ticket's conversation with a printer over its own TCP socket, with its
// own builder (the style the printer is in). Every wait is on the event loop,
// and a waiting coroutine is always resumed from the event loop itself, never
// from inside a socket's signal, so it may end the session when it likes.
class PrinterSession : public QObject
{
public:
    explicit PrinterSession(milliseconds writeTimeout)
        : m_socket(new QTcpSocket), m_writeTimeout(writeTimeout)
    {
        auto *socket = m_socket.get();
        connect(socket, &QTcpSocket::connected, this, &PrinterSession::wake);
        connect(socket, &QTcpSocket::bytesWritten, this, &PrinterSession::wake);
        connect(socket, &QTcpSocket::stateChanged, this, &PrinterSession::wake);
        connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
            if (m_error.isEmpty())
                m_error = m_socket->errorString();
            wake();
        });
        // Whatever the printer says is not used; it is read so that nothing
        // lingers unread when the socket closes.
        connect(socket, &QTcpSocket::readyRead, this, [this] { m_socket->readAll(); });
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &PrinterSession::wake);
    }

    ~PrinterSession() override { release(); }

    EscPosBuilder &builder() { return m_builder; }
    QString errorString() const { return m_error; }

    // Connects within `timeout` and sends ESC @. False when no connection
    // could be made; errorString() tells why.
    QCoro::Task<bool> open(QString host, int port, milliseconds timeout)
    {
        if (port < 1 || port > 65535) {
            m_error = QStringLiteral("%1 is not a TCP port").arg(port);
            co_return false;
        }
        m_socket->connectToHost(host, quint16(port));
        const QDeadlineTimer deadline(timeout);
        while (m_socket->state() != QAbstractSocket::ConnectedState) {
            if (m_socket->state() == QAbstractSocket::UnconnectedState) {
                if (m_error.isEmpty())
                    m_error = m_socket->errorString();
                co_return false;
            }
            if (deadline.hasExpired()) {
                m_error = QStringLiteral("no connection within %1 ms").arg(timeout.count());
                m_socket->abort();
                co_return false;
            }
            co_await nextEvent(deadline);
        }
        try {
            co_await send(m_builder.initialize());
        } catch (const std::exception &error) {
            m_error = errorText(error);
            co_return false;
        }
        co_return true;
    }

    // Hands the bytes to the connection and waits until the system has
    // taken them all. Throws PrinterError.
    QCoro::Task<void> send(QByteArray bytes)
    {
        checkConnected();
        if (m_socket->write(bytes) != bytes.size())
            throw PrinterError(m_socket->errorString());
        co_await drain();
    }

    // Closes the connection after every byte has been handed over. Throws
    // PrinterError when the connection failed on the way.
    QCoro::Task<void> close()
    {
        co_await drain();
        m_socket->disconnectFromHost();
        const QDeadlineTimer deadline(kCloseGraceMs);
        while (m_socket->state() != QAbstractSocket::UnconnectedState) {
            if (deadline.hasExpired()) {
                m_socket->abort();
                throw PrinterError(QStringLiteral("the connection did not close"));
            }
            co_await nextEvent(deadline);
        }
        if (!m_error.isEmpty())
            throw PrinterError(m_error);
    }

private:
    // Suspends the coroutine until the socket reports anything or the
    // deadline passes.
    struct EventAwaiter
    {
        PrinterSession *session;
        QDeadlineTimer deadline;

        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter)
        {
            session->m_waiter = waiter;
            session->m_timer.start(remaining(deadline));
        }
        void await_resume() const noexcept {}
    };

    EventAwaiter nextEvent(const QDeadlineTimer &deadline) { return EventAwaiter{this, deadline}; }

    void wake()
    {
        if (!m_waiter || m_wakeQueued)
            return;
        m_wakeQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_wakeQueued = false;
                m_timer.stop();
                if (const std::coroutine_handle<> waiter = std::exchange(m_waiter, nullptr))
                    waiter.resume();
            },
            Qt::QueuedConnection);
    }

    void checkConnected() const
    {
        if (m_socket->state() != QAbstractSocket::ConnectedState || !m_error.isEmpty())
            throw PrinterError(m_error.isEmpty() ? QStringLiteral("the connection is closed")
                                                 : m_error);
    }

    QCoro::Task<void> drain()
    {
        const QDeadlineTimer deadline(m_writeTimeout);
        checkConnected();
        while (m_socket->bytesToWrite() > 0) {
            if (deadline.hasExpired())
                throw PrinterError(QStringLiteral("the printer took no data for %1 ms")
                                       .arg(m_writeTimeout.count()));
            co_await nextEvent(deadline);
            checkConnected();
        }
    }

    // Lets the socket finish on its own: what was handed over still goes
    // out, then the socket deletes itself.
    void release()
    {
        QTcpSocket *socket = m_socket.release();
        socket->disconnect(this);
        if (socket->state() == QAbstractSocket::UnconnectedState) {
            socket->deleteLater();
            return;
        }
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kCloseGraceMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        socket->disconnectFromHost();
    }

    std::unique_ptr<QTcpSocket> m_socket;
    milliseconds m_writeTimeout;
    EscPosBuilder m_builder;
    QString m_error;
    QTimer m_timer;
    std::coroutine_handle<> m_waiter;
    bool m_wakeQueued = false;
};

// A printer connection: the settings every ticket to one printer role uses
// (80 mm paper, 558 dots, 48 characters, the builder's default profile).
// Each ticket opens a session of its own, so two tickets never share a
// socket.
class PrinterConnection
{
public:
    std::unique_ptr<PrinterSession> newSession(milliseconds writeTimeout) const
    {
        return std::make_unique<PrinterSession>(writeTimeout);
    }
};

namespace {

const QString kThinRule = QString(32, u'-');
const QString kThickRule = QString(32, u'=');

PosStyle style(bool bold, PosAlign align = PosAlign::left, int width = 1, int height = 1)
{
    return PosStyle{bold, align, width, height};
}

const PosStyle kNormal{};

QString itemTitle(const CartItem &item)
{
    return QString::number(item.quantity) + QStringLiteral("x ") + item.product.nameFr;
}

// An item's second line: 2 units empty, the unit price on 4, the line total
// on 6 at the right.
QList<PosColumn> priceRow(const CartItem &item)
{
    return {
        {QString(), 2, kNormal},
        {ReceiptService::formatAmount(item.product.price), 4, kNormal},
        {ReceiptService::formatAmount(item.product.price * item.quantity), 6,
         style(false, PosAlign::right)},
    };
}

QList<PosColumn> totalRow(double total)
{
    return {
        {QStringLiteral("TOTAL"), 6, style(true, PosAlign::left, 1, 2)},
        {ReceiptService::formatAmount(total), 6, style(true, PosAlign::right, 1, 2)},
    };
}

QCoro::Task<void> writeCustomerTicket(PrinterSession &session, Order order)
{
    EscPosBuilder &b = session.builder();
    co_await session.send(
        b.text(QStringLiteral("VELMO FAST FOOD"), style(true, PosAlign::center, 2, 2)));
    co_await session.send(b.emptyLine());
    co_await session.send(b.text(QStringLiteral("TICKET CLIENT"), style(true, PosAlign::center)));
    co_await session.send(b.emptyLine());
    co_await session.send(b.text(QStringLiteral("Commande: ") + orderNumber(order.id), kNormal));
    co_await session.send(b.text(
        QStringLiteral("Date: ") + ReceiptService::_formatDateTime(order.createdAt), kNormal));
    if (order.kioskId)
        co_await session.send(b.text(QStringLiteral("Borne: ") + *order.kioskId, kNormal));
    co_await session.send(b.emptyLine());
    co_await session.send(b.text(kThinRule, kNormal));
    for (const CartItem &item : order.items) {
        co_await session.send(b.text(itemTitle(item), style(true)));
        co_await session.send(b.row(priceRow(item)));
    }
    co_await session.send(b.text(kThinRule, kNormal));
    co_await session.send(b.row(totalRow(order.totalPrice)));
    co_await session.send(b.emptyLine());
    co_await session.send(
        b.text(QStringLiteral("Merci de votre visite !"), style(false, PosAlign::center)));
    co_await session.send(b.emptyLine());
    co_await session.send(b.feed(3));
    co_await session.send(b.cut());
}

QCoro::Task<void> writeKitchenTicket(PrinterSession &session, Order order)
{
    EscPosBuilder &b = session.builder();
    co_await session.send(
        b.text(QStringLiteral("COMMANDE CUISINE"), style(true, PosAlign::center, 2, 3)));
    co_await session.send(b.emptyLine());
    co_await session.send(
        b.text(QStringLiteral("N° ") + orderNumber(order.id), style(true, PosAlign::center, 3, 3)));
    co_await session.send(b.emptyLine());
    co_await session.send(
        b.text(QStringLiteral("Heure: ") + ReceiptService::_formatTime(order.createdAt), kNormal));
    if (order.kioskId)
        co_await session.send(b.text(QStringLiteral("Borne: ") + *order.kioskId, kNormal));
    co_await session.send(b.emptyLine());
    co_await session.send(b.text(kThickRule, kNormal));
    qint64 articles = 0;
    for (const CartItem &item : order.items) {
        co_await session.send(b.text(itemTitle(item), style(true, PosAlign::left, 1, 2)));
        if (!item.product.descriptionFr.isEmpty())
            co_await session.send(
                b.text(QStringLiteral("   ") + item.product.descriptionFr, kNormal));
        co_await session.send(b.emptyLine());
        articles += item.quantity;
    }
    co_await session.send(b.text(kThickRule, kNormal));
    co_await session.send(b.emptyLine());
    co_await session.send(
        b.text(QStringLiteral("Total articles: ") + QString::number(articles), style(true)));
    co_await session.send(b.feed(3));
    co_await session.send(b.cut());
}

QCoro::Task<void> writeTestTicket(PrinterSession &session, QDateTime now)
{
    EscPosBuilder &b = session.builder();
    co_await session.send(
        b.text(QStringLiteral("TEST IMPRIMANTE"), style(true, PosAlign::center, 1, 2)));
    co_await session.send(b.emptyLine());
    co_await session.send(b.text(QStringLiteral("Test d'impression réussi"), kNormal));
    co_await session.send(
        b.text(QStringLiteral("Date: ") + ReceiptService::_formatDateTime(now), kNormal));
    co_await session.send(b.emptyLine());
    co_await session.send(b.text(QStringLiteral("Velmo Fast Food v1.0"), kNormal));
    co_await session.send(b.feed(2));
    co_await session.send(b.cut());
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString describe(const DiscoveredPrinter &printer)
{
    return printer.address + u':' + QString::number(printer.port);
}

} // namespace

ReceiptService &ReceiptService::instance()
{
    static ReceiptService service(
        [] { return PrinterDiscoveryService::instance().autoConfigurePrinters(); });
    return service;
}

ReceiptService::ReceiptService(ConfigurationSource source, QObject *parent)
    : QObject(parent), m_source(std::move(source))
{
}

ReceiptService::~ReceiptService() = default;

void ReceiptService::setConfigurationSource(ConfigurationSource source)
{
    m_source = std::move(source);
}

void ReceiptService::setConnectTimeout(int milliseconds)
{
    if (milliseconds == m_connectTimeoutMs)
        return;
    m_connectTimeoutMs = milliseconds;
    emit connectTimeoutChanged();
}

void ReceiptService::_setInitialized(bool initialized)
{
    if (initialized == m_isInitialized)
        return;
    m_isInitialized = initialized;
    emit isInitializedChanged();
}

QCoro::Task<void> ReceiptService::initialize()
{
    QString failure;
    try {
        PrinterConfiguration configuration;
        if (m_source)
            configuration = co_await m_source();
        m_configuration = configuration;
        if (!configuration.hasPrinters()) {
            qCWarning(lcPrinting) << "No receipt printer found; printers left as they were";
            co_return;
        }
        m_customerConnection = std::make_shared<PrinterConnection>();
        m_kitchenConnection = std::make_shared<PrinterConnection>();
        if (configuration.customerPrinter && co_await _tryPrinter(*configuration.customerPrinter))
            consoleLine(QStringLiteral("Customer printer connected: ") +
                        configuration.customerPrinter->name);
        if (configuration.kitchenPrinter && co_await _tryPrinter(*configuration.kitchenPrinter))
            consoleLine(QStringLiteral("Kitchen printer connected: ") +
                        configuration.kitchenPrinter->name);
        qCInfo(lcPrinting) << "Receipt printers initialized";
        _setInitialized(true);
        co_return;
    } catch (const std::exception &error) {
        failure = errorText(error);
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    consoleLine(QStringLiteral("Failed to initialize printers: ") + failure);
    _setInitialized(false);
}

QCoro::Task<bool> ReceiptService::_tryPrinter(DiscoveredPrinter printer)
{
    auto session = std::make_unique<PrinterSession>(milliseconds(m_writeTimeoutMs));
    const bool opened =
        co_await session->open(printer.address, printer.port, milliseconds(m_connectTimeoutMs));
    // The session closes the connection as it goes.
    co_return opened;
}

QCoro::Task<bool> ReceiptService::printCustomerReceipt(Order order)
{
    return _print(Ticket::customer, std::move(order));
}

QCoro::Task<bool> ReceiptService::printKitchenReceipt(Order order)
{
    return _print(Ticket::kitchen, std::move(order));
}

QCoro::Task<bool> ReceiptService::printTestReceipt()
{
    return _print(Ticket::test, Order{});
}

QCoro::Task<bool> ReceiptService::_print(Ticket ticket, Order order)
{
    const bool kitchen = ticket == Ticket::kitchen;
    const bool quiet = ticket == Ticket::test;
    const QString role = kitchen ? QStringLiteral("kitchen") : QStringLiteral("customer");
    // The connection object and the printer are taken now: a later
    // initialization does not disturb a ticket under way.
    const std::shared_ptr<PrinterConnection> connection =
        kitchen ? m_kitchenConnection : m_customerConnection;
    std::optional<DiscoveredPrinter> printer;
    if (m_configuration)
        printer = kitchen ? m_configuration->kitchenPrinter : m_configuration->customerPrinter;

    if (!connection) {
        if (!quiet)
            qCWarning(lcPrinting).noquote()
                << "No" << role << "printer connection: printers not initialized";
        co_return false;
    }
    if (!printer) {
        if (!quiet)
            qCWarning(lcPrinting).noquote() << "No" << role << "printer configured";
        co_return false;
    }

    QString failure;
    try {
        const std::unique_ptr<PrinterSession> session =
            connection->newSession(milliseconds(m_writeTimeoutMs));
        if (!co_await session->open(printer->address, printer->port,
                                    milliseconds(m_connectTimeoutMs))) {
            if (!quiet)
                qCCritical(lcPrinting).noquote()
                    << "Cannot connect to the" << role << "printer at" << describe(*printer) << "-"
                    << session->errorString();
            co_return false;
        }
        switch (ticket) {
        case Ticket::customer:
            co_await writeCustomerTicket(*session, order);
            break;
        case Ticket::kitchen:
            co_await writeKitchenTicket(*session, order);
            break;
        case Ticket::test:
            co_await writeTestTicket(*session, Clock::instance().now());
            break;
        }
        co_await session->close();
        qCInfo(lcPrinting).noquote() << "Printed the" << (quiet ? QStringLiteral("test") : role)
                                     << "ticket on" << describe(*printer);
        co_return true;
    } catch (const std::exception &error) {
        failure = errorText(error);
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    switch (ticket) {
    case Ticket::customer:
        consoleLine(QStringLiteral("Failed to print customer receipt: ") + failure);
        break;
    case Ticket::kitchen:
        consoleLine(QStringLiteral("Failed to print kitchen receipt: ") + failure);
        break;
    case Ticket::test:
        consoleLine(QStringLiteral("Test receipt failed: ") + failure);
        break;
    }
    co_return false;
}

QCoro::Task<bool> ReceiptService::testNetworkPrinter(QString address, int port)
{
    QString failure;
    try {
        const PrinterConnection connection;
        const std::unique_ptr<PrinterSession> session =
            connection.newSession(milliseconds(m_writeTimeoutMs));
        if (!co_await session->open(address, port, milliseconds(m_connectTimeoutMs)))
            co_return false;
        co_await session->close();
        co_return true;
    } catch (const std::exception &error) {
        failure = errorText(error);
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    consoleLine(QStringLiteral("Network printer test failed: ") + failure);
    co_return false;
}

QString ReceiptService::_formatTime(const QDateTime &time)
{
    const QTime local = time.toLocalTime().time();
    return twoDigits(local.hour()) + u':' + twoDigits(local.minute());
}

QString ReceiptService::_formatDateTime(const QDateTime &time)
{
    const QDate date = time.toLocalTime().date();
    return twoDigits(date.day()) + u'/' + twoDigits(date.month()) + u'/' +
           QString::number(date.year()) + u' ' + _formatTime(time);
}

QString ReceiptService::formatAmount(double amount)
{
    return formatPrice(amount);
}

} // namespace velmo
