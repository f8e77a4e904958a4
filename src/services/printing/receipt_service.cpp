#include "services/printing/receipt_service.h"

#include "models/ids.h"
#include "models/money.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "platform/settings_store.h"
#include "services/audit/audit_service.h"
#include "services/database/database_service.h"
#include "services/printing/escpos_builder.h"
#include "services/printing/kitchen_ticket_queue.h"
#include "services/printing/option_lines.h"
#include "services/restaurant/restaurant_settings_store.h"

#include <QDeadlineTimer>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <coroutine>
#include <qcoro/qcorosignal.h>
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
    // Rounded up so that the timer does not fire before the deadline: with 0.4 ms left, rounding
    // down would start a 0 ms timer and the waiting loop would spin until the time had really
    // passed. The lower bound keeps the interval from going negative.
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
        // Each of these signals only wakes the waiting coroutine; none says what happened. The
        // loops in open(), drain() and close() look at the socket's state again after each wake.
        auto *socket = m_socket.get();
        connect(socket, &QTcpSocket::connected, this, &PrinterSession::wake);
        connect(socket, &QTcpSocket::bytesWritten, this, &PrinterSession::wake);
        connect(socket, &QTcpSocket::stateChanged, this, &PrinterSession::wake);
        connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
            // The first error is kept, since it names the cause; later ones may only be its
            // consequences. Once set it stays, and checkConnected() then refuses further sending.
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
        // Checked before the conversion to quint16, which would wrap: 70000 would become port
        // 4464. It also turns away USB printers, whose port is 0.
        if (port < 1 || port > 65535) {
            m_error = QStringLiteral("%1 is not a TCP port").arg(port);
            co_return false;
        }
        m_socket->connectToHost(host, quint16(port));
        const QDeadlineTimer deadline(timeout);
        while (m_socket->state() != QAbstractSocket::ConnectedState) {
            // Once connectToHost() has been called, a return to the unconnected state means that
            // the attempt failed, so there is no need to wait for the deadline.
            if (m_socket->state() == QAbstractSocket::UnconnectedState) {
                if (m_error.isEmpty())
                    m_error = m_socket->errorString();
                co_return false;
            }
            if (deadline.hasExpired()) {
                // The message is set before abort(), so an error reported while the attempt is
                // being dropped does not replace it.
                m_error = QStringLiteral("no connection within %1 ms").arg(timeout.count());
                m_socket->abort();
                co_return false;
            }
            co_await nextEvent(deadline);
        }
        // A failure here is turned into a false result, so that the caller of open() has one way
        // of learning that the printer cannot be used.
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
        // The bytes go into the socket's buffer, and drain() then waits for it to empty. That
        // tells that the system has taken them, not that the printer has put them on paper.
        if (m_socket->write(bytes) != bytes.size())
            throw PrinterError(m_socket->errorString());
        co_await drain();
    }

    // Closes the connection after every byte has been handed over. Throws
    // PrinterError when the connection failed on the way.
    QCoro::Task<void> close()
    {
        // The buffer is emptied first, under the write time-out, so that a stalled printer is
        // reported as such; the closing itself then has its own limit.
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
        // The awaiter holds a plain pointer, so the session must outlive the wait. _print() sees
        // to this by owning the session in the frame of the coroutine that does the waiting.
        PrinterSession *session;
        QDeadlineTimer deadline;

        // It suspends even when the deadline has passed; the timer then has a 0 ms interval and
        // the coroutine still comes back through the event loop.
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter)
        {
            // There is room for one waiting coroutine. Two sends running at once on the same
            // session would overwrite each other's handle, and the first would not be resumed; the
            // writers therefore await each send before the next.
            session->m_waiter = waiter;
            session->m_timer.start(remaining(deadline));
        }
        void await_resume() const noexcept {}
    };

    EventAwaiter nextEvent(const QDeadlineTimer &deadline) { return EventAwaiter{this, deadline}; }

    void wake()
    {
        // Without a waiter the event can be dropped, because each loop tests the state before it
        // waits. With a wake already queued, several signals in a row lead to a single resume.
        if (!m_waiter || m_wakeQueued)
            return;
        m_wakeQueued = true;
        // The session is the context object of the queued call, so a wake still pending when the
        // session is destroyed is discarded with it.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The flag, the timer and the handle are all settled before resume(), because the
                // resumed coroutine may wait again at once, and so set them anew, or may destroy
                // the session. For the same reason nothing touches the session after resume().
                m_wakeQueued = false;
                m_timer.stop();
                if (const std::coroutine_handle<> waiter = std::exchange(m_waiter, nullptr))
                    waiter.resume();
            },
            Qt::QueuedConnection);
    }

    void checkConnected() const
    {
        // A recorded error counts even if the socket still reports itself connected, so nothing
        // more is sent after a failure.
        if (m_socket->state() != QAbstractSocket::ConnectedState || !m_error.isEmpty())
            throw PrinterError(m_error.isEmpty() ? QStringLiteral("the connection is closed")
                                                 : m_error);
    }

    QCoro::Task<void> drain()
    {
        // One deadline covers the whole drain and is not moved when some bytes go out. The
        // connection is checked before the loop too, so a lost one is noticed even with nothing
        // left to send.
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
        // The socket leaves the unique_ptr because it may outlive the session. Its signals to the
        // session are cut next, so none arrives while the session is being destroyed.
        QTcpSocket *socket = m_socket.release();
        socket->disconnect(this);
        if (socket->state() == QAbstractSocket::UnconnectedState) {
            socket->deleteLater();
            return;
        }
        // Connected before disconnectFromHost() is called, since with an empty buffer the socket
        // may disconnect at once and the signal would be missed. The timer is the fallback for a
        // printer that does not let go; it has the socket as its context, so it does nothing once
        // the socket has been deleted.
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
    // The coroutine suspended in nextEvent(), or null when none is waiting.
    std::coroutine_handle<> m_waiter;
    bool m_wakeQueued = false;
};

// What the printer roles share (80 mm paper, 558 dots, 48 characters, the
// builder's default profile); each ticket opens a session of its own, so two
// tickets never share a socket.
class PrinterConnection
{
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

QString bigNumber(const Order &order)
{
    return QStringLiteral("N° ") + order.displayNumber();
}

// The discount line's label: the promotion's name after "Remise ", or the
// name alone when it already says so ("Remise dix", "REMISE été").
QString discountLabel(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.startsWith(QLatin1String("Remise"), Qt::CaseInsensitive))
        return trimmed;
    return QStringLiteral("Remise ") + name;
}

// A label at the left and an amount at the right, on one row. A label too
// long for its column goes on a line of its own above the amount, so that
// nothing of it is lost under the amount.
QCoro::Task<void> writeLabelledAmount(PrinterSession &session, QString label, QString value)
{
    EscPosBuilder &b = session.builder();
    const int labelUnits = 7;
    const bool fits = EscPosBuilder::encode(label).size() <=
                      EscPosBuilder::columnCapacity(0, labelUnits, kNormal);
    if (!fits)
        co_await session.send(b.text(label, kNormal));
    const QList<PosColumn> row{{fits ? label : QString(), labelUnits, kNormal},
                               {value, 12 - labelUnits, style(false, PosAlign::right)}};
    co_await session.send(b.row(row));
}

// The discount as a row: its label at the left, the amount taken off at
// the right.
QCoro::Task<void> writeDiscount(PrinterSession &session, QString name, double amount)
{
    const QString label = discountLabel(name);
    const QString value = ReceiptService::formatAmount(-amount);
    co_await writeLabelledAmount(session, label, value);
}

// How the customer was served, as the tickets print it large; none when
// the customer was not asked.
std::optional<QString> serviceModeLine(const Order &order)
{
    if (!order.serviceMode)
        return std::nullopt;
    return *order.serviceMode == ServiceMode::eatIn ? QStringLiteral("SUR PLACE")
                                                    : QStringLiteral("À EMPORTER");
}

// The service mode, double width and height, centred, then an empty line;
// nothing when the customer was not asked.
QCoro::Task<void> writeServiceMode(PrinterSession &session, Order order)
{
    EscPosBuilder &b = session.builder();
    if (const std::optional<QString> mode = serviceModeLine(order)) {
        const QByteArray line = b.text(*mode, style(true, PosAlign::center, 2, 2));
        co_await session.send(line);
        co_await session.send(b.emptyLine());
    }
}

// A customer line's options, indented under its title, each with its
// supplement (for one piece) at the right when it has one.
QCoro::Task<void> writeCustomerOptions(PrinterSession &session, QList<ChosenOption> options)
{
    EscPosBuilder &b = session.builder();
    for (const ChosenOption &option : options) {
        const QString label = QStringLiteral("  ") + option_lines::customerText(option);
        if (option.priceDelta != 0.0) {
            const QString value = u'+' + ReceiptService::formatAmount(option.priceDelta);
            co_await writeLabelledAmount(session, label, value);
        } else {
            const QByteArray line = b.text(label, kNormal);
            co_await session.send(line);
        }
    }
}

// The ticket's head: the restaurant's name (the program's own when none is
// stored), then its address and its phone when they are stored. The lines
// are formed before any co_await (g++ 12 mishandles temporaries made inside
// one).
QCoro::Task<void> writeRestaurantHead(PrinterSession &session, RestaurantSettings restaurant)
{
    EscPosBuilder &b = session.builder();
    QString title = restaurant.name.trimmed();
    if (title.isEmpty())
        title = QStringLiteral("VELMO FAST FOOD");
    QStringList details;
    for (const QString &detail : {restaurant.address.trimmed(), restaurant.phone.trimmed()}) {
        if (!detail.isEmpty())
            details.append(detail);
    }
    const PosStyle titleStyle = style(true, PosAlign::center, 2, 2);
    const PosStyle detailStyle = style(false, PosAlign::center);
    QByteArray line = b.text(title, titleStyle);
    co_await session.send(line);
    for (qsizetype i = 0; i < details.size(); ++i) {
        line = b.text(details.at(i), detailStyle);
        co_await session.send(line);
    }
}

QCoro::Task<void> writeCustomerTicket(PrinterSession &session, Order order,
                                      RestaurantSettings restaurant)
{
    EscPosBuilder &b = session.builder();
    co_await writeRestaurantHead(session, std::move(restaurant));
    co_await session.send(b.emptyLine());
    co_await session.send(b.text(QStringLiteral("TICKET CLIENT"), style(true, PosAlign::center)));
    co_await session.send(b.emptyLine());
    co_await writeServiceMode(session, order);
    if (order.number) {
        // The number called out at the counter, big; the long one below
        // for reference.
        co_await session.send(b.text(bigNumber(order), style(true, PosAlign::center, 3, 3)));
        co_await session.send(b.emptyLine());
    }
    co_await session.send(b.text(QStringLiteral("Commande: ") + orderNumber(order.id), kNormal));
    co_await session.send(b.text(
        QStringLiteral("Date: ") + ReceiptService::_formatDateTime(order.createdAt), kNormal));
    if (order.kioskId)
        co_await session.send(b.text(QStringLiteral("Borne: ") + *order.kioskId, kNormal));
    co_await session.send(b.emptyLine());
    co_await session.send(b.text(kThinRule, kNormal));
    double subtotal = 0;
    for (const CartItem &item : order.items) {
        co_await session.send(b.text(itemTitle(item), style(true)));
        co_await writeCustomerOptions(session, item.options);
        co_await session.send(b.row(priceRow(item)));
        subtotal += item.product.price * item.quantity;
    }
    co_await session.send(b.text(kThinRule, kNormal));
    if (order.discount) {
        // The lines add up: the discount shown is what separates the sum of
        // the lines from the total paid.
        const QList<PosColumn> subtotalRow{
            {QStringLiteral("Sous-total"), 6, kNormal},
            {ReceiptService::formatAmount(subtotal), 6, style(false, PosAlign::right)}};
        co_await session.send(b.row(subtotalRow));
        co_await writeDiscount(session, order.discount->promotionName,
                               std::max(0.0, subtotal - order.totalPrice));
    }
    co_await session.send(b.row(totalRow(order.totalPrice)));
    co_await session.send(b.emptyLine());
    co_await session.send(
        b.text(QStringLiteral("Merci de votre visite !"), style(false, PosAlign::center)));
    co_await session.send(b.emptyLine());
    co_await session.send(b.feed(3));
    co_await session.send(b.cut());
}

QCoro::Task<void> writeKitchenTicket(PrinterSession &session, Order order, QDateTime queuedAt,
                                     QDateTime printedAt, bool copy)
{
    EscPosBuilder &b = session.builder();
    // A copy the kitchen asked for says so first, large, so that nobody
    // makes the order twice.
    if (copy) {
        const QByteArray line =
            b.text(QStringLiteral("COPIE"), style(true, PosAlign::center, 3, 3));
        co_await session.send(line);
        co_await session.send(b.emptyLine());
    }
    // A ticket that waited (a printer that was off) says so first, with the
    // order's age, so that the cooks take it before the newer ones.
    if (const std::optional<QString> late = ReceiptService::lateNotice(queuedAt, printedAt)) {
        const QByteArray line = b.text(*late, style(true, PosAlign::center, 2, 2));
        co_await session.send(line);
        co_await session.send(b.emptyLine());
    }
    co_await session.send(
        b.text(QStringLiteral("COMMANDE CUISINE"), style(true, PosAlign::center, 2, 3)));
    co_await session.send(b.emptyLine());
    co_await writeServiceMode(session, order);
    co_await session.send(b.text(bigNumber(order), style(true, PosAlign::center, 3, 3)));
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
        // What the cooks change on the piece, in bold under it; the
        // printer wraps a line longer than the paper.
        for (const ChosenOption &option : item.options) {
            const QString text = QStringLiteral("  ") + option_lines::kitchenText(option);
            const QByteArray line = b.text(text, style(true));
            co_await session.send(line);
        }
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
    // Pads to two digits with a zero: 7 becomes "07", while 12 stays as it is.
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
    static const bool queueInFile = [] {
        service.setQueueDatabase(
            []() -> sql::Connection & { return DatabaseService::instance().database(); });
        service.setAuditService(&AuditService::instance());
        service.followOrdersOf(DatabaseService::instance());
        return true;
    }();
    Q_UNUSED(queueInFile);
    return service;
}

ReceiptService::ReceiptService(ConfigurationSource source, QObject *parent)
    : QObject(parent), m_source(std::move(source))
{
    // Only the interval is set; _releaseKitchenQueue() starts the timer once a ticket is left
    // waiting.
    m_retryTimer.setInterval(kDefaultKitchenRetryMs);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] {
        // A tick that falls into a running print or an initialization is skipped instead of adding
        // one more coroutine to those waiting; the timer repeats, so the next tick tries again.
        // The retry is not awaited and goes on by itself.
        if (!m_kitchenBusy && !m_initializing)
            retryKitchenTickets();
    });
}

ReceiptService::~ReceiptService() = default;

void ReceiptService::setConfigurationSource(ConfigurationSource source)
{
    m_source = std::move(source);
}

void ReceiptService::setQueueDatabase(QueueDatabase database)
{
    m_queueDatabase = std::move(database);
    // The queue was built on the previous source, so it is dropped and _queue() builds a new one
    // at its next use.
    m_queue.reset();
}

KitchenTicketQueue &ReceiptService::_queue()
{
    if (!m_queue) {
        QueueDatabase database = m_queueDatabase;
        if (!database) {
            // A service of its own without a file keeps its queue in memory.
            database = [this]() -> sql::Connection & {
                // The connection is made once and kept as a member: an in-memory SQLite database
                // lives only as long as its connection, so a new one per operation would find an
                // empty queue.
                if (!m_memoryDatabase)
                    m_memoryDatabase =
                        std::make_unique<sql::Connection>(QStringLiteral(":memory:"));
                return *m_memoryDatabase;
            };
        }
        m_queue = std::make_unique<KitchenTicketQueue>(std::move(database));
    }
    return *m_queue;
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

void ReceiptService::_setInitializing(bool initializing)
{
    if (initializing == m_initializing)
        return;
    m_initializing = initializing;
    emit initializingChanged();
}

// ---------------------------------------------------------------------------
// Which printer prints

std::optional<DiscoveredPrinter> ReceiptService::parsePrinterLabel(const QString &label)
{
    // The match is tied to the end of the text, so parentheses earlier in a name do no harm. "RJ45
    // ESC/POS Printer (a.b.c.d:9100)" gives a.b.c.d and 9100, while "USB Printer (lp0)" has no
    // port and gives nothing. At most five digits are taken, so the number fits an int, and 99999
    // is then refused by the range check.
    static const QRegularExpression pattern(QStringLiteral("\\(([^()\\s]+):(\\d{1,5})\\)\\s*$"));
    const QRegularExpressionMatch match = pattern.match(label);
    if (!match.hasMatch())
        return std::nullopt;
    const int port = match.captured(2).toInt();
    if (port < 1 || port > 65535)
        return std::nullopt;
    return DiscoveredPrinter{match.captured(1), port, label.trimmed()};
}

std::optional<DiscoveredPrinter> ReceiptService::savedPrinter()
{
    // Read from the settings at each call, so a printer chosen meanwhile is used from the next
    // ticket on without a new initialization.
    return parsePrinterLabel(
        SettingsStore::instance().value(QLatin1String(kSavedPrinterKey)).toString());
}

std::optional<DiscoveredPrinter> ReceiptService::customerPrinter() const
{
    // A printer saved in the settings comes before the one discovery chose. A label that cannot be
    // parsed counts as none saved.
    if (std::optional<DiscoveredPrinter> saved = savedPrinter())
        return saved;
    if (m_configuration)
        return m_configuration->customerPrinter;
    return std::nullopt;
}

std::optional<DiscoveredPrinter> ReceiptService::kitchenPrinter() const
{
    // With a saved printer A, the kitchen gets the first discovered TCP printer that is not A: [A,
    // B] gives B. If there is no other, or no configuration yet, the kitchen shares A.
    const std::optional<DiscoveredPrinter> saved = savedPrinter();
    if (!saved)
        return m_configuration ? m_configuration->kitchenPrinter : std::nullopt;
    if (m_configuration) {
        QList<DiscoveredPrinter> found = m_configuration->discovered;
        // A configuration source may fill in the two roles and leave the list empty; the roles
        // then serve as the list.
        if (found.isEmpty()) {
            for (const auto &printer :
                 {m_configuration->customerPrinter, m_configuration->kitchenPrinter}) {
                if (printer)
                    found.append(*printer);
            }
        }
        // The first other printer that can be reached over TCP (a USB
        // port name cannot).
        for (const DiscoveredPrinter &printer : std::as_const(found)) {
            if (printer.port > 0 &&
                (printer.address != saved->address || printer.port != saved->port))
                return printer;
        }
    }
    return saved;
}

// ---------------------------------------------------------------------------
// Initialization

QCoro::Task<void> ReceiptService::initialize()
{
    if (m_initializing) {
        // A second call joins the run in progress. It returns when that one has finished and does
        // not start another.
        co_await qCoro(this, &ReceiptService::initializationFinished);
        co_return;
    }
    _setInitializing(true);
    co_await _runInitialization();
    // Cleared before the signal, so that a coroutine resumed by it does not find the service still
    // initializing. _runInitialization() catches its own errors, so this line is reached after a
    // failure too.
    _setInitializing(false);
    emit initializationFinished();
    // Kitchen tickets kept from before (a restart, a printer that was off)
    // are printed when they can be.
    bool waiting = false;
    try {
        // An unreadable queue is reported on the console and does not turn the initialization into
        // a failure.
        waiting = _queue().size() > 0;
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Failed to read the kitchen tickets waiting: ") +
                    errorText(error));
    }
    // A ticket that waited for the initialization may have taken the queue when the signal went
    // out; its run prints the older tickets as well, so no retry is needed then.
    if (waiting && !m_kitchenBusy)
        retryKitchenTickets();
}

QCoro::Task<void> ReceiptService::_runInitialization()
{
    QString failure;
    try {
        PrinterConfiguration configuration;
        if (m_source)
            configuration = co_await m_source();
        // The configuration is replaced only by one that has a printer. A scan that finds nothing,
        // for instance while the printers are off, does not wipe out what worked before.
        if (configuration.hasPrinters()) {
            m_configuration = configuration;
            m_customerConnection = std::make_shared<PrinterConnection>();
            m_kitchenConnection = std::make_shared<PrinterConnection>();
        } else {
            qCWarning(lcPrinting)
                << "No receipt printer found; the printers in use are kept as they were";
        }
        const std::optional<DiscoveredPrinter> customer = customerPrinter();
        const std::optional<DiscoveredPrinter> kitchen = kitchenPrinter();
        // With no printer known there is nothing to try, and isInitialized keeps its value. Past
        // this point at least one of the two is set, which the message further down relies on when
        // it picks one to describe.
        if (!customer && !kitchen)
            co_return;
        bool answered = false;
        if (customer && co_await _tryPrinter(*customer)) {
            consoleLine(QStringLiteral("Customer printer connected: ") + customer->name);
            answered = true;
        }
        if (kitchen && co_await _tryPrinter(*kitchen)) {
            consoleLine(QStringLiteral("Kitchen printer connected: ") + kitchen->name);
            answered = true;
        }
        if (answered) {
            qCInfo(lcPrinting) << "Receipt printers initialized";
        } else {
            consoleLine(QStringLiteral("No receipt printer answered: ") +
                        (customer ? describe(*customer) : describe(*kitchen)));
        }
        // One printer that answers is enough to count as initialized.
        _setInitialized(answered);
        co_return;
    } catch (const std::exception &error) {
        failure = errorText(error);
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    consoleLine(QStringLiteral("Failed to initialize printers: ") + failure);
    _setInitialized(false);
}

QCoro::Task<void> ReceiptService::_waitForInitialization()
{
    // Start-up does not wait for the printers: a ticket asked for meanwhile
    // waits for them instead of failing.
    if (m_initializing)
        co_await qCoro(this, &ReceiptService::initializationFinished);
}

// Connecting and resetting the printer is the whole test, so nothing is printed. The result is
// false when either step fails; the reason stays in the session and is not reported.
QCoro::Task<bool> ReceiptService::_tryPrinter(DiscoveredPrinter printer)
{
    auto session = std::make_unique<PrinterSession>(milliseconds(m_writeTimeoutMs));
    const bool opened =
        co_await session->open(printer.address, printer.port, milliseconds(m_connectTimeoutMs));
    // The session closes the connection as it goes.
    co_return opened;
}

// ---------------------------------------------------------------------------
// Tickets

QCoro::Task<bool> ReceiptService::printCustomerReceipt(Order order)
{
    co_await _waitForInitialization();
    // The printer is looked up after the wait, so a ticket asked for during start-up goes to the
    // printer that was just found. Customer tickets are not kept: if this one fails, the caller
    // gets false and has to ask again.
    co_return co_await _print(Ticket::customer, std::move(order), customerPrinter());
}

QCoro::Task<bool> ReceiptService::printKitchenReceipt(Order order)
{
    co_await _waitForInitialization();
    const QString number = order.displayNumber();
    // A stored order's ticket was queued with the order: it is printed from
    // the queue (perhaps already, by the run that followed its storing),
    // never queued twice. The ticket of an order this file does not hold is
    // queued here.
    bool stored = false;
    std::optional<qint64> entry;
    try {
        stored = _queue().storedStatus(order.id).has_value();
        if (!stored) {
            entry = _queue().append(order);
            emit pendingKitchenTicketsChanged();
        }
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Failed to keep the kitchen ticket of order %1: %2")
                        .arg(number, errorText(error)));
    }

    co_await _waitForKitchenQueue();
    if (stored || entry) {
        const auto waiting = [&] {
            return entry ? _queue().contains(*entry) : _queue().holdsOrder(order.id);
        };
        bool printed = false;
        try {
            // The run that held the queue may have printed it already.
            if (waiting())
                co_await _drainKitchenQueue();
            printed = !waiting();
        } catch (const std::exception &error) {
            consoleLine(QStringLiteral("Failed to read the kitchen tickets waiting: ") +
                        errorText(error));
        }
        _releaseKitchenQueue();
        if (!printed)
            consoleLine(QStringLiteral("Kitchen ticket of order %1 kept, to be printed when "
                                       "the kitchen printer answers")
                            .arg(number));
        co_return printed;
    }
    // Not kept: printed now, still after the tickets waiting.
    bool printed = false;
    if (co_await _drainKitchenQueue())
        printed = co_await _print(Ticket::kitchen, order, kitchenPrinter());
    _releaseKitchenQueue();
    co_return printed;
}

void ReceiptService::followOrdersOf(DatabaseService &database)
{
    // Told on whatever thread stored the order: the queue is printed from
    // this service's own.
    const QPointer<ReceiptService> self(this);
    database.addOrdersListener([self] {
        if (ReceiptService *service = self.get()) {
            QMetaObject::invokeMethod(
                service,
                [self] {
                    if (self)
                        self->printWaitingKitchenTickets();
                },
                Qt::QueuedConnection);
        }
    });
}

void ReceiptService::printWaitingKitchenTickets()
{
    if (m_kitchenBusy || m_initializing)
        return;
    bool waiting = false;
    try {
        waiting = _queue().size() > 0;
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Failed to read the kitchen tickets waiting: ") +
                    errorText(error));
    }
    if (waiting)
        retryKitchenTickets();
}

// True means that the queue was emptied, which includes finding nothing in it.
QCoro::Task<bool> ReceiptService::retryKitchenTickets()
{
    co_await _waitForInitialization();
    co_await _waitForKitchenQueue();
    const bool done = co_await _drainKitchenQueue();
    _releaseKitchenQueue();
    co_return done;
}

QCoro::Task<void> ReceiptService::_waitForKitchenQueue()
{
    // A loop and not a single test: one signal can wake several waiters, the first of them takes
    // the flag, and the others must wait again. There is no suspension between the test and
    // setting the flag, so two coroutines cannot both take it.
    while (m_kitchenBusy)
        co_await qCoro(this, &ReceiptService::kitchenQueueIdle);
    m_kitchenBusy = true;
}

void ReceiptService::_releaseKitchenQueue()
{
    m_kitchenBusy = false;
    bool waiting = false;
    try {
        waiting = _queue().size() > 0;
    } catch (const std::exception &) {
        waiting = false;
    }
    // A timer already running is left alone, so that frequent releases do not keep pushing the
    // next retry back.
    if (waiting && !m_retryTimer.isActive())
        m_retryTimer.start();
    else if (!waiting)
        m_retryTimer.stop();
    // Sent last, because a waiter may be resumed by it and take the queue at once; the flag and
    // the timer have to be settled by then.
    emit kitchenQueueIdle();
}

std::optional<QString> ReceiptService::dropReason(const std::optional<OrderStatus> &status,
                                                  const QDateTime &queuedAt, const QDateTime &now)
{
    if (status == OrderStatus::completed)
        return QStringLiteral("the order was already served");
    if (status == OrderStatus::cancelled)
        return QStringLiteral("the order was cancelled");
    if (queuedAt.isValid() && queuedAt.toLocalTime().date() < now.date())
        return QStringLiteral("the ticket has waited since an earlier day (%1)")
            .arg(queuedAt.toLocalTime().date().toString(Qt::ISODate));
    return std::nullopt;
}

std::optional<QString> ReceiptService::lateNotice(const QDateTime &queuedAt,
                                                  const QDateTime &printedAt)
{
    if (!queuedAt.isValid())
        return std::nullopt;
    const qint64 age = queuedAt.msecsTo(printedAt);
    if (age <= kLateAfterMs)
        return std::nullopt;
    return QStringLiteral("EN RETARD — %1 min").arg(age / 60000);
}

QCoro::Task<bool> ReceiptService::_drainKitchenQueue()
{
    try {
        while (std::optional<KitchenTicketQueue::Entry> entry = _queue().oldest()) {
            // A ticket that would only mislead the kitchen is not printed:
            // written down for staff instead, with its order and why.
            const std::optional<QString> dropped = dropReason(
                _queue().storedStatus(entry->order.id), entry->queuedAt, Clock::instance().now());
            if (dropped) {
                _queue().remove(entry->id);
                consoleLine(
                    QStringLiteral("Kitchen ticket of order %1 (%2) not printed: %3")
                        .arg(entry->order.displayNumber(), orderNumber(entry->order.id), *dropped));
                if (m_audit) {
                    m_audit->logAction(AuditAction::kitchenTicketDropped,
                                       {{QStringLiteral("orderId"), entry->order.id},
                                        {QStringLiteral("number"), entry->order.displayNumber()},
                                        {QStringLiteral("reason"), *dropped}});
                }
                emit pendingKitchenTicketsChanged();
                continue;
            }
            const Ticket ticket = entry->copy ? Ticket::kitchenCopy : Ticket::kitchen;
            if (!co_await _print(ticket, entry->order, kitchenPrinter(), entry->queuedAt))
                co_return false;
            _queue().remove(entry->id);
            emit pendingKitchenTicketsChanged();
        }
        co_return true;
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Failed to read the kitchen tickets waiting: ") +
                    errorText(error));
    }
    co_return false;
}

// The orders come from the stored tickets, so they hold what the kitchen prints and no prices. If
// the queue cannot be read, the list is empty.
QList<Order> ReceiptService::pendingKitchenTickets()
{
    QList<Order> orders;
    try {
        const QList<KitchenTicketQueue::Entry> entries = _queue().entries();
        for (const KitchenTicketQueue::Entry &entry : entries)
            orders.append(entry.order);
    } catch (const std::exception &error) {
        qCWarning(lcPrinting).noquote()
            << QStringLiteral("Cannot read the kitchen queue: ") + errorText(error);
    }
    return orders;
}

// The entries are listed first and then removed by id. With none left there is nothing to retry,
// so the timer is stopped.
int ReceiptService::discardKitchenTickets()
{
    int dropped = 0;
    try {
        const QList<KitchenTicketQueue::Entry> entries = _queue().entries();
        for (const KitchenTicketQueue::Entry &entry : entries)
            _queue().remove(entry.id);
        dropped = int(entries.size());
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Failed to discard the kitchen tickets waiting: ") +
                    errorText(error));
    }
    if (dropped > 0) {
        consoleLine(QStringLiteral("Discarded %1 kitchen tickets that were waiting").arg(dropped));
        emit pendingKitchenTicketsChanged();
    }
    m_retryTimer.stop();
    return dropped;
}

// Drops what discovery found, but not the printer saved in the settings: customerPrinter() still
// returns that one. Kitchen tickets that are waiting stay in the queue.
void ReceiptService::forgetPrinters()
{
    m_configuration.reset();
    m_customerConnection.reset();
    m_kitchenConnection.reset();
    _setInitialized(false);
}

QCoro::Task<bool> ReceiptService::printTestReceipt()
{
    co_await _waitForInitialization();
    // The test ticket prints nothing from an order, so an empty one is passed.
    co_return co_await _print(Ticket::test, Order{}, customerPrinter());
}

QCoro::Task<bool> ReceiptService::printTestReceiptOn(DiscoveredPrinter printer)
{
    // The printer is given by the caller and does not depend on the configuration, so this one
    // does not wait for the initialization. It is no coroutine itself and hands on the task that
    // _print() has already started.
    return _print(Ticket::test, Order{}, std::move(printer));
}

QCoro::Task<bool> ReceiptService::_print(Ticket ticket, Order order,
                                         std::optional<DiscoveredPrinter> printer,
                                         QDateTime queuedAt)
{
    QString prefix;
    switch (ticket) {
    case Ticket::customer:
        prefix = QStringLiteral("Failed to print customer receipt: ");
        break;
    case Ticket::kitchen:
    case Ticket::kitchenCopy:
        prefix = QStringLiteral("Failed to print kitchen receipt: ");
        break;
    case Ticket::test:
        prefix = QStringLiteral("Test receipt failed: ");
        break;
    }
    // Which order, for whoever reads the console.
    const QString which =
        ticket == Ticket::test
            ? QString()
            : QStringLiteral("order %1 (%2): ").arg(order.displayNumber(), orderNumber(order.id));

    if (!printer) {
        consoleLine(prefix + which + QStringLiteral("no printer configured"));
        co_return false;
    }

    QString failure;
    try {
        const std::unique_ptr<PrinterSession> session =
            std::make_unique<PrinterSession>(milliseconds(m_writeTimeoutMs));
        if (!co_await session->open(printer->address, printer->port,
                                    milliseconds(m_connectTimeoutMs))) {
            consoleLine(prefix + which +
                        QStringLiteral("cannot connect to %1 - %2")
                            .arg(describe(*printer), session->errorString()));
            co_return false;
        }
        const QDateTime printedAt = Clock::instance().now();
        switch (ticket) {
        case Ticket::customer:
            // The details as they are stored now: a change made by the
            // administration shows on the next ticket.
            co_await writeCustomerTicket(*session, order, restaurant_settings::load());
            break;
        case Ticket::kitchen:
        case Ticket::kitchenCopy:
            co_await writeKitchenTicket(*session, order, queuedAt, printedAt,
                                        ticket == Ticket::kitchenCopy);
            break;
        case Ticket::test:
            co_await writeTestTicket(*session, Clock::instance().now());
            break;
        }
        co_await session->close();
        qCInfo(lcPrinting).noquote()
            << QStringLiteral("Printed the %1 ticket %2 on %3")
                   .arg(ticket == Ticket::customer ? QStringLiteral("customer")
                        : ticket != Ticket::test   ? QStringLiteral("kitchen")
                                                   : QStringLiteral("test"),
                        which, describe(*printer));
        co_return true;
    } catch (const std::exception &error) {
        failure = errorText(error);
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    consoleLine(prefix + which + failure);
    co_return false;
}

QCoro::Task<bool> ReceiptService::testNetworkPrinter(QString address, int port)
{
    QString failure;
    try {
        const std::unique_ptr<PrinterSession> session =
            std::make_unique<PrinterSession>(milliseconds(m_writeTimeoutMs));
        // Opening the session sends the printer reset and no text, so the test uses no paper. A
        // refused connection is an ordinary false result; only an error after connecting is
        // written to the console.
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
    // Converted to local time first, since the stored time may be in another zone. Minutes are
    // cut, not rounded: 9:07:59 prints as "09:07".
    const QTime local = time.toLocalTime().time();
    return twoDigits(local.hour()) + u':' + twoDigits(local.minute());
}

QString ReceiptService::_formatDateTime(const QDateTime &time)
{
    // The date is taken after the conversion to local time, as midnight can lie between the two
    // zones. The result reads day, month, year, as in "05/03/2024 09:07".
    const QDate date = time.toLocalTime().date();
    return twoDigits(date.day()) + u'/' + twoDigits(date.month()) + u'/' +
           QString::number(date.year()) + u' ' + _formatTime(time);
}

QString ReceiptService::formatAmount(double amount)
{
    // The tickets get their amounts from this one place, so they are written the same way as
    // formatPrice() writes prices elsewhere.
    return formatPrice(amount);
}

} // namespace velmo
