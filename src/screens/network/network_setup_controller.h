#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmo {

class HttpClientService;
class NetworkDetectionService;

// The network setup page of the staff devices: finds the kiosk by itself
// (NetworkDetectionService), or takes its address by hand, and closes with
// true once the kiosk answers the statistics request through the kiosk
// client. Texts are French only.
//
// A search runs the kiosk discovery, then reads the discovered address up
// to maxPolls times, pollInterval apart; the first address found is tried at
// once. Without one, the manual entry is offered with a few quick
// addresses. A connection that works makes its address the one current
// kiosk address, which the staff screens read again when the page closes.
//
// A device that must be paired first (its client sends nothing guarded
// without a pairing, or the kiosk's address showed another certificate, or
// the kiosk no longer knows it) gets the pairing card for the kiosk found or
// given: the code the kiosk shows, typed in pairingCode, pairs it
// (pairWithKiosk), and the connection is then tested as above. Each outcome
// of the pairing is said in pairingMessage.
//
// Only the latest search or connection changes the page: starting one
// makes the steps of an earlier one change nothing, and so does closing
// the page (destroying the controller).
class NetworkSetupController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool searching READ isSearching NOTIFY searchingChanged)
    Q_PROPERTY(bool manualEntryShown READ isManualEntryShown NOTIFY manualEntryShownChanged)
    Q_PROPERTY(QString enteredAddress READ enteredAddress WRITE setEnteredAddress NOTIFY
                   enteredAddressChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    // Whether the device has a wired link (the status card's icon).
    Q_PROPERTY(bool wired READ isWired NOTIFY wiredChanged)
    // The quick choices of the manual entry. Unless set, read from
    // VELMO_NETWORK_QUICK_ADDRESSES (comma-separated) when that variable is
    // set, else "192.168.1.100", "192.168.1.1", "10.0.0.100".
    Q_PROPERTY(QStringList quickAddresses READ quickAddresses WRITE setQuickAddresses RESET
                   resetQuickAddresses NOTIFY quickAddressesChanged)
    Q_PROPERTY(int pollInterval READ pollInterval WRITE setPollInterval NOTIFY pollIntervalChanged)
    Q_PROPERTY(int maxPolls READ maxPolls WRITE setMaxPolls NOTIFY maxPollsChanged)
    // True once the page asked to be closed with success.
    Q_PROPERTY(bool connected READ isConnected NOTIFY closeRequested)
    // The pairing card: shown for the kiosk at pairingAddress.
    Q_PROPERTY(bool pairingShown READ isPairingShown NOTIFY pairingChanged)
    Q_PROPERTY(QString pairingAddress READ pairingAddress NOTIFY pairingChanged)
    Q_PROPERTY(QString pairingCode READ pairingCode WRITE setPairingCode NOTIFY pairingCodeChanged)
    // A pairing is under way.
    Q_PROPERTY(bool pairingBusy READ isPairingBusy NOTIFY pairingChanged)
    // What the last pairing gave, in French; pairingFailed when it failed.
    Q_PROPERTY(QString pairingMessage READ pairingMessage NOTIFY pairingChanged)
    Q_PROPERTY(bool pairingFailed READ isPairingFailed NOTIFY pairingChanged)

public:
    static constexpr int kDefaultPollIntervalMs = 2000;
    static constexpr int kDefaultMaxPolls = 15;
    static constexpr const char *kQuickAddressesVariable = "VELMO_NETWORK_QUICK_ADDRESSES";

    // On the process-wide discovery and client.
    explicit NetworkSetupController(QObject *parent = nullptr);
    // On these (tests).
    NetworkSetupController(NetworkDetectionService *detection, HttpClientService *client,
                           QObject *parent = nullptr);
    ~NetworkSetupController() override;

    static QStringList defaultQuickAddresses();

    bool isSearching() const { return m_searching; }
    bool isManualEntryShown() const { return m_manualEntryShown; }
    QString enteredAddress() const { return m_enteredAddress; }
    void setEnteredAddress(const QString &address);
    QString statusText() const { return m_statusText; }
    bool isWired() const;
    QStringList quickAddresses() const;
    void setQuickAddresses(const QStringList &addresses);
    void resetQuickAddresses();
    int pollInterval() const { return m_pollInterval; }
    void setPollInterval(int ms);
    int maxPolls() const { return m_maxPolls; }
    void setMaxPolls(int polls);
    bool isConnected() const { return m_connected; }
    bool isPairingShown() const { return m_pairingShown; }
    QString pairingAddress() const { return m_pairingAddress; }
    QString pairingCode() const { return m_pairingCode; }
    void setPairingCode(const QString &code);
    bool isPairingBusy() const { return m_pairingBusy; }
    QString pairingMessage() const { return m_pairingMessage; }
    bool isPairingFailed() const { return m_pairingFailed; }

    // A new automatic search (the page's opening and "Rechercher").
    Q_INVOKABLE void startAutoDiscovery();
    // Tests `address` and asks to close on success ("Connecter").
    Q_INVOKABLE void connectToKiosk(const QString &address);
    // A quick button: its address becomes the entered address.
    Q_INVOKABLE void chooseQuickAddress(const QString &address);
    // Pairs with the kiosk at pairingAddress using pairingCode
    // ("Appairer"); paired, tests the connection as connectToKiosk().
    Q_INVOKABLE void pairWithKiosk();

    // The steps themselves, awaitable (tests).
    QCoro::Task<> _startAutoDiscovery();
    QCoro::Task<> _connectToKiosk(QString address);
    QCoro::Task<> _pairWithKiosk(QString address, QString code);

signals:
    void searchingChanged();
    void manualEntryShownChanged();
    void enteredAddressChanged();
    void statusTextChanged();
    void wiredChanged();
    void quickAddressesChanged();
    void pollIntervalChanged();
    void maxPollsChanged();
    void pairingChanged();
    void pairingCodeChanged();
    // The kiosk answered: the page closes with true.
    void closeRequested(bool result);

private:
    void setSearching(bool searching);
    void setManualEntryShown(bool shown);
    void setStatusText(const QString &text);
    // The pairing card for `address`, the status saying why.
    void askForPairing(const QString &address, const QString &why);
    NetworkDetectionService &detection() const;
    HttpClientService &client() const;

    QPointer<NetworkDetectionService> m_detection;
    QPointer<HttpClientService> m_client;
    bool m_searching = false;
    bool m_manualEntryShown = false;
    QString m_enteredAddress;
    QString m_statusText;
    std::optional<QStringList> m_quickAddresses;
    int m_pollInterval = kDefaultPollIntervalMs;
    int m_maxPolls = kDefaultMaxPolls;
    bool m_connected = false;
    bool m_pairingShown = false;
    QString m_pairingAddress;
    QString m_pairingCode;
    bool m_pairingBusy = false;
    QString m_pairingMessage;
    bool m_pairingFailed = false;
    // Bumped by every search and connection: a step of an earlier one that
    // sees another number changes nothing.
    quint64 m_generation = 0;
};

} // namespace velmo
