#pragma once

#include "models/order.h"
#include "services/database/sqlite.h"
#include "services/printing/printer_discovery_service.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

namespace velmo {

class AuditService;
class DatabaseService;
class PrinterConnection;
class KitchenTicketQueue;

// Prints the tickets of the kiosk on ESC/POS printers reached over TCP: a
// customer ticket and a kitchen ticket for every order, and a test ticket on
// demand. The customer ticket begins with the restaurant's details as the
// settings store holds them when it prints (restaurant_settings::load()):
// the name, else "VELMO FAST FOOD", then the address and the phone when
// stored.
//
// Which printer prints: the printer staff saved on the hardware settings
// screen ("default_printer", a label ending in "(address:port)"), read at
// each ticket, takes the customer and test tickets; the kitchen printer is
// then the first discovered printer other than the saved one, or the saved
// one when there is none. Without a saved printer both come from the last
// auto-configuration that found printers (initialize()). A ticket asked for
// while an initialization runs waits for it to end.
//
// Kitchen tickets all go through one queue kept in the database file
// (KitchenTicketQueue): a stored order's ticket is queued with the order
// itself (in the transaction that stores it), the ticket of an order not
// stored there when it is asked for; then the queue is printed oldest
// first, one ticket per connection, stopping at the first that fails, and
// each ticket leaves the queue once printed. What could not be printed
// waits for the next kitchen ticket, the next stored order or the retry
// timer (kitchenRetryInterval), and is printed then with the order's own
// time, headed "EN RETARD — <n> min" when it comes more than 5 minutes
// after it was queued (for a stored order, after the order). So a new
// ticket never overtakes a waiting one. A waiting ticket whose order was
// served or cancelled meanwhile, or that has waited since an earlier day,
// is not printed: it leaves the queue with a console line and an audit
// entry (kitchenTicketDropped) saying which and why.
//
// Every ticket opens its own TCP connection (time-out connectTimeout), sends
// ESC @, then its lines one by one, each as soon as it is formed, then the
// feed and the cut, and closes the connection once every byte has been
// handed over. A failure part-way leaves what was already sent and stops
// there: no feed, no cut. The operations run on the event loop, answer true
// or false and never throw; every failure to print is a console line with
// the order number ("Failed to print customer receipt: " ...).
class ReceiptService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isInitialized READ isInitialized NOTIFY isInitializedChanged)
    Q_PROPERTY(
        int connectTimeout READ connectTimeout WRITE setConnectTimeout NOTIFY connectTimeoutChanged)
    Q_PROPERTY(int kitchenRetryInterval READ kitchenRetryInterval WRITE setKitchenRetryInterval)
    Q_PROPERTY(bool initializing READ isInitializing NOTIFY initializingChanged)

public:
    // What initialize() asks for the printers to use: printer
    // auto-configuration in the program, a fixed answer in tests.
    using ConfigurationSource = std::function<QCoro::Task<PrinterConfiguration>()>;

    // Where the kitchen queue is kept.
    using QueueDatabase = std::function<sql::Connection &()>;

    static constexpr int kDefaultConnectTimeoutMs = 5000;
    static constexpr int kDefaultKitchenRetryMs = 30000;
    static constexpr const char *kSavedPrinterKey = "default_printer";
    // How long a send may wait for the printer to take its bytes.
    static constexpr int kDefaultWriteTimeoutMs = 5000;

    // The process-wide service; its printers come from
    // PrinterDiscoveryService's auto-configuration, its kitchen queue lives
    // in DatabaseService's file.
    static ReceiptService &instance();

    // A service of its own (tests) that takes its printers from `source`;
    // its kitchen queue is in memory until setQueueDatabase().
    explicit ReceiptService(ConfigurationSource source = {}, QObject *parent = nullptr);
    ~ReceiptService() override;

    // Where initialize() takes its configuration. Without a source every
    // initialization finds no printer.
    void setConfigurationSource(ConfigurationSource source);
    // The connection the kitchen queue is kept on, asked at each use.
    void setQueueDatabase(QueueDatabase database);
    // Where the kitchen tickets not printed are written down; none: only
    // the console says so.
    void setAuditService(AuditService *audit) { m_audit = audit; }

    // A kitchen ticket printed this long after its order says so.
    static constexpr qint64 kLateAfterMs = 5 * 60 * 1000;
    // Why a waiting kitchen ticket, queued at `queuedAt`, is not printed
    // `now`: its order's status in the file (none when the file does not
    // hold it) is served or cancelled, or it has waited since an earlier
    // day; none when it is printed.
    static std::optional<QString> dropReason(const std::optional<OrderStatus> &status,
                                             const QDateTime &queuedAt, const QDateTime &now);
    // The line that heads a kitchen ticket queued at `queuedAt` (with its
    // order) and printed at `printedAt` more than kLateAfterMs later
    // ("EN RETARD — 12 min"), or none.
    static std::optional<QString> lateNotice(const QDateTime &queuedAt, const QDateTime &printedAt);

    // Asks for a new configuration. One with printers replaces the last
    // (one that finds nothing keeps the working configuration); then the
    // customer and kitchen printers are tried once each (a connection that
    // sends only ESC @). isInitialized becomes whether one answered; it is
    // left as it was when there is no printer to try; a failure clears it
    // ("Failed to initialize printers: " on the console). Kitchen tickets
    // waiting are then printed when they can. An initialization asked for
    // while one runs waits for that one. Never throws.
    QCoro::Task<void> initialize();

    // The customer ticket. True when the whole ticket was sent.
    QCoro::Task<bool> printCustomerReceipt(velmo::Order order);
    // The kitchen ticket, through the queue: true when it (and every ticket
    // waiting before it) was printed now (or is no longer waiting); false
    // when it is kept for later.
    QCoro::Task<bool> printKitchenReceipt(velmo::Order order);
    // Starts printing the kitchen tickets waiting, unless the queue is busy
    // or nothing waits.
    void printWaitingKitchenTickets();
    // From now on, every change of the orders stored through `database`
    // (an order stored at the checkout or through the API, a status set)
    // prints the kitchen tickets waiting: a new order's ticket goes out at
    // once, and one whose order was served meanwhile is dropped. The
    // process-wide service follows DatabaseService::instance().
    void followOrdersOf(DatabaseService &database);
    // The test ticket, on the customer printer, dated by the clock.
    QCoro::Task<bool> printTestReceipt();
    // The test ticket on that printer.
    QCoro::Task<bool> printTestReceiptOn(velmo::DiscoveredPrinter printer);
    // Prints the kitchen tickets waiting, oldest first, until one fails;
    // true when none is left waiting.
    QCoro::Task<bool> retryKitchenTickets();

    // Whether a connection to that printer can be opened (it receives ESC @
    // and nothing else).
    QCoro::Task<bool> testNetworkPrinter(QString address, int port);

    bool isInitialized() const { return m_isInitialized; }
    bool isInitializing() const { return m_initializing; }
    // The last configuration with printers; none before one was found.
    std::optional<PrinterConfiguration> configuration() const { return m_configuration; }
    // Whether the printer connections exist (an initialization found a
    // printer).
    bool hasConnections() const { return m_customerConnection != nullptr; }

    int connectTimeout() const { return m_connectTimeoutMs; }
    void setConnectTimeout(int milliseconds);
    int writeTimeout() const { return m_writeTimeoutMs; }
    void setWriteTimeout(int milliseconds) { m_writeTimeoutMs = milliseconds; }
    int kitchenRetryInterval() const { return m_retryTimer.interval(); }
    void setKitchenRetryInterval(int milliseconds) { m_retryTimer.setInterval(milliseconds); }

    // The printers tickets go to now: the saved printer and the kitchen
    // printer derived from it, else the configuration's.
    std::optional<DiscoveredPrinter> customerPrinter() const;
    std::optional<DiscoveredPrinter> kitchenPrinter() const;
    // The printer of a label that ends in "(address:port)", such as
    // "Imprimante Réseau (192.168.1.200:9100)"; none for any other text.
    static std::optional<DiscoveredPrinter> parsePrinterLabel(const QString &label);
    // The printer saved by staff, if its label reads as one.
    static std::optional<DiscoveredPrinter> savedPrinter();

    // The kitchen tickets waiting for the printer, oldest first (their
    // orders as the tickets print them).
    QList<velmo::Order> pendingKitchenTickets();
    // Drops every kitchen ticket waiting (a console line says how many);
    // how many were dropped.
    int discardKitchenTickets();
    // Back to the state before any initialization: no configuration, not
    // initialized. The printer saved by staff and the kitchen queue stay.
    void forgetPrinters();

    // "HH:mm" of the local time.
    static QString _formatTime(const QDateTime &time);
    // "dd/MM/" + the year + " " + _formatTime.
    static QString _formatDateTime(const QDateTime &time);
    // Two decimals, a full stop, no grouping, then " DZD"; "NaN" for a value
    // that is not a number and the exponent form from 10^21 on.
    static QString formatAmount(double amount);

signals:
    void isInitializedChanged();
    void connectTimeoutChanged();
    void initializingChanged();
    // An initialization ended.
    void initializationFinished();
    // The kitchen queue is free again.
    void kitchenQueueIdle();
    // The number of kitchen tickets waiting changed.
    void pendingKitchenTicketsChanged();

private:
    // kitchenCopy: the kitchen ticket again, headed "COPIE".
    enum class Ticket { customer, kitchen, kitchenCopy, test };

    // queuedAt: when a kitchen ticket from the queue was queued (its
    // lateness is told from it); invalid for any other ticket.
    QCoro::Task<bool> _print(Ticket ticket, velmo::Order order,
                             std::optional<DiscoveredPrinter> printer, QDateTime queuedAt = {});
    QCoro::Task<bool> _tryPrinter(DiscoveredPrinter printer);
    QCoro::Task<void> _waitForInitialization();
    QCoro::Task<void> _runInitialization();
    // Prints the queue oldest first until one fails (the caller holds the
    // queue); true when the queue is empty at the end.
    QCoro::Task<bool> _drainKitchenQueue();
    QCoro::Task<void> _waitForKitchenQueue();
    void _releaseKitchenQueue();
    void _setInitialized(bool initialized);
    void _setInitializing(bool initializing);
    KitchenTicketQueue &_queue();

    ConfigurationSource m_source;
    QueueDatabase m_queueDatabase;
    AuditService *m_audit = nullptr;
    std::unique_ptr<sql::Connection> m_memoryDatabase;
    std::unique_ptr<KitchenTicketQueue> m_queue;
    QTimer m_retryTimer;
    bool m_initializing = false;
    bool m_kitchenBusy = false;
    std::optional<PrinterConfiguration> m_configuration;
    std::shared_ptr<PrinterConnection> m_customerConnection;
    std::shared_ptr<PrinterConnection> m_kitchenConnection;
    bool m_isInitialized = false;
    int m_connectTimeoutMs = kDefaultConnectTimeoutMs;
    int m_writeTimeoutMs = kDefaultWriteTimeoutMs;
};

} // namespace velmo
