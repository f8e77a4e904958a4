#pragma once

#include "models/order.h"
#include "services/printing/printer_discovery_service.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace velmo {

class PrinterConnection;

// Prints the tickets of the kiosk on ESC/POS printers reached over TCP: a
// customer ticket and a kitchen ticket for every order, and a test ticket on
// demand. The printers come from auto-configuration each time initialize()
// runs: the customer printer takes customer and test tickets, the kitchen
// printer kitchen tickets.
//
// Every ticket opens its own TCP connection (time-out connectTimeout), sends
// ESC @, then its lines one by one, each as soon as it is formed, then the
// feed and the cut, and closes the connection once every byte has been
// handed over. A failure part-way leaves what was already sent and stops
// there: no feed, no cut, no retry. The operations run on the event loop,
// answer true or false and never throw; failures are reported on the
// console ("Failed to print customer receipt: " and the error...) or in the
// printing log.
class ReceiptService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isInitialized READ isInitialized NOTIFY isInitializedChanged)
    Q_PROPERTY(
        int connectTimeout READ connectTimeout WRITE setConnectTimeout NOTIFY connectTimeoutChanged)

public:
    // What initialize() asks for the printers to use: printer
    // auto-configuration in the program, a fixed answer in tests.
    using ConfigurationSource = std::function<QCoro::Task<PrinterConfiguration>()>;

    static constexpr int kDefaultConnectTimeoutMs = 5000;
    // How long a send may wait for the printer to take its bytes.
    static constexpr int kDefaultWriteTimeoutMs = 5000;

    // The process-wide service; its printers come from
    // PrinterDiscoveryService's auto-configuration.
    static ReceiptService &instance();

    // A service of its own (tests) that takes its printers from `source`.
    explicit ReceiptService(ConfigurationSource source = {}, QObject *parent = nullptr);
    ~ReceiptService() override;

    // Where initialize() takes its configuration. Without a source every
    // initialization finds no printer.
    void setConfigurationSource(ConfigurationSource source);

    // Takes a new configuration and, when it has printers, makes new printer
    // connections and tries each printer once (a connection that sends only
    // ESC @). Sets isInitialized at the end; leaves it as it was when no
    // printer was found; clears it on a failure ("Failed to initialize
    // printers: " on the console). Never throws.
    QCoro::Task<void> initialize();

    // The tickets. True when the whole ticket was sent.
    QCoro::Task<bool> printCustomerReceipt(velmo::Order order);
    QCoro::Task<bool> printKitchenReceipt(velmo::Order order);
    // The test ticket, on the customer printer, dated by the clock.
    QCoro::Task<bool> printTestReceipt();

    // Whether a connection to that printer can be opened (it receives ESC @
    // and nothing else).
    QCoro::Task<bool> testNetworkPrinter(QString address, int port);

    bool isInitialized() const { return m_isInitialized; }
    // The last configuration taken; none before the first initialization.
    std::optional<PrinterConfiguration> configuration() const { return m_configuration; }
    // Whether the printer connections exist (an initialization found a
    // printer).
    bool hasConnections() const { return m_customerConnection != nullptr; }

    int connectTimeout() const { return m_connectTimeoutMs; }
    void setConnectTimeout(int milliseconds);
    int writeTimeout() const { return m_writeTimeoutMs; }
    void setWriteTimeout(int milliseconds) { m_writeTimeoutMs = milliseconds; }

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

private:
    enum class Ticket { customer, kitchen, test };

    QCoro::Task<bool> _print(Ticket ticket, velmo::Order order);
    QCoro::Task<bool> _tryPrinter(DiscoveredPrinter printer);
    void _setInitialized(bool initialized);

    ConfigurationSource m_source;
    std::optional<PrinterConfiguration> m_configuration;
    std::shared_ptr<PrinterConnection> m_customerConnection;
    std::shared_ptr<PrinterConnection> m_kitchenConnection;
    bool m_isInitialized = false;
    int m_connectTimeoutMs = kDefaultConnectTimeoutMs;
    int m_writeTimeoutMs = kDefaultWriteTimeoutMs;
};

} // namespace velmo
