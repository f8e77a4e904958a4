/*
 * Drives the kiosk connection page with three coroutines that share one state: a search that polls
 * for an address, a connection test on an address, and a pairing. The search and a successful
 * pairing both end in the connection test, which closes the page, asks for pairing or falls back
 * to manual entry. Each wait can outlive the page or be overtaken by a newer request, so steps
 * after it check a QPointer to the controller, and in the search and the test also m_generation.
 * Setters signal only real changes.
 */
#include "screens/network/network_setup_controller.h"

#include "app/device_role.h"
#include "platform/diagnostics.h"
#include "platform/environment.h"
#include "platform/settings_store.h"
#include "services/network/http_client_service.h"
#include "services/network/network_detection_service.h"
#include "services/network/pairing_command.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <exception>
#include <qcoro/qcorotimer.h>

namespace velmo {

namespace {

QCoro::Task<> sleepFor(int ms)
{
    // The timer lives in the coroutine's frame, so it survives the suspension. A negative wait
    // such as -5 becomes 0, which still goes through the event loop once.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(std::max(ms, 0));
    co_await timer;
}

} // namespace

NetworkSetupController::NetworkSetupController(QObject *parent)
    : NetworkSetupController(nullptr, nullptr, parent)
{
}

NetworkSetupController::NetworkSetupController(NetworkDetectionService *detection,
                                               HttpClientService *client, QObject *parent)
    : QObject(parent), m_detection(detection), m_client(client),
      m_statusText(QStringLiteral("Recherche automatique du serveur kiosque..."))
{
    // The parameter of the same name hides the detection() method, hence this->. The method also
    // supplies the process-wide service when the parameter is null.
    connect(&this->detection(), &NetworkDetectionService::linksChanged, this,
            &NetworkSetupController::wiredChanged);
}

NetworkSetupController::~NetworkSetupController() = default;

NetworkDetectionService &NetworkSetupController::detection() const
{
    // The QPointer turns null when a service given to the constructor is destroyed, and calls then
    // go to the process-wide one.
    return m_detection ? *m_detection : NetworkDetectionService::instance();
}

HttpClientService &NetworkSetupController::client() const
{
    return m_client ? *m_client : HttpClientService::instance();
}

QStringList NetworkSetupController::defaultQuickAddresses()
{
    if (const std::optional<QString> setting = env::value(kQuickAddressesVariable)) {
        QStringList addresses;
        for (const QString &entry : setting->split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            // SkipEmptyParts drops only entries with no characters; this test also drops blank
            // ones, so "a, ,b" gives "a" and "b". A value made only of commas and spaces gives an
            // empty list, not the built-in choices.
            if (!entry.trimmed().isEmpty())
                addresses.append(entry.trimmed());
        }
        return addresses;
    }
    return {QStringLiteral("192.168.1.100"), QStringLiteral("192.168.1.1"),
            QStringLiteral("10.0.0.100")};
}

void NetworkSetupController::setEnteredAddress(const QString &address)
{
    if (m_enteredAddress == address)
        return;
    m_enteredAddress = address;
    emit enteredAddressChanged();
}

bool NetworkSetupController::isWired() const
{
    return detection().ethernetConnected();
}

QStringList NetworkSetupController::quickAddresses() const
{
    return m_quickAddresses ? *m_quickAddresses : defaultQuickAddresses();
}

void NetworkSetupController::setQuickAddresses(const QStringList &addresses)
{
    // An empty list that was set differs from no list set: the first shows no quick choices, the
    // second falls back to the defaults.
    if (m_quickAddresses && *m_quickAddresses == addresses)
        return;
    m_quickAddresses = addresses;
    emit quickAddressesChanged();
}

void NetworkSetupController::resetQuickAddresses()
{
    if (!m_quickAddresses)
        return;
    m_quickAddresses.reset();
    emit quickAddressesChanged();
}

void NetworkSetupController::setPollInterval(int ms)
{
    if (m_pollInterval == ms)
        return;
    m_pollInterval = ms;
    emit pollIntervalChanged();
}

void NetworkSetupController::setMaxPolls(int polls)
{
    if (m_maxPolls == polls)
        return;
    m_maxPolls = polls;
    emit maxPollsChanged();
}

void NetworkSetupController::setSearching(bool searching)
{
    if (m_searching == searching)
        return;
    m_searching = searching;
    emit searchingChanged();
}

void NetworkSetupController::setManualEntryShown(bool shown)
{
    if (m_manualEntryShown == shown)
        return;
    m_manualEntryShown = shown;
    emit manualEntryShownChanged();
}

void NetworkSetupController::setStatusText(const QString &text)
{
    if (m_statusText == text)
        return;
    m_statusText = text;
    emit statusTextChanged();
}

void NetworkSetupController::startAutoDiscovery()
{
    _startAutoDiscovery();
}

void NetworkSetupController::connectToKiosk(const QString &address)
{
    // "Connecter" ends a search that still runs: its later steps change
    // nothing.
    ++m_generation;
    _connectToKiosk(address);
}

void NetworkSetupController::chooseQuickAddress(const QString &address)
{
    setEnteredAddress(address);
}

QCoro::Task<> NetworkSetupController::_startAutoDiscovery()
{
    const QPointer<NetworkSetupController> self(this);
    const quint64 generation = ++m_generation;
    // True while the page exists, has not connected and no newer request has raised m_generation.
    // self is tested first because the other two tests read members.
    const auto current = [&self, generation] {
        return self && !self->m_connected && self->m_generation == generation;
    };
    try {
        setSearching(true);
        setStatusText(QStringLiteral("Recherche du serveur kiosque..."));
        co_await detection().initialize();
        if (!current())
            co_return;
        // Each poll waits before it looks, so the defaults of 15 polls at 2000 ms give up about 30
        // s after initialize() ends. With maxPolls at 0 or less the loop is skipped and manual
        // entry is offered straight away.
        for (int poll = 0; poll < m_maxPolls; ++poll) {
            co_await sleepFor(m_pollInterval);
            if (!current())
                co_return;
            if (const std::optional<QString> address = detection().kioskServerIP()) {
                setStatusText(QStringLiteral("Serveur trouvé à: ") + *address);
                co_await _connectToKiosk(*address);
                // _connectToKiosk() has already set the page's outcome, and the controller may be
                // gone by now, so no member is touched here.
                co_return;
            }
        }
        setSearching(false);
        setManualEntryShown(true);
        setStatusText(QStringLiteral("Serveur non trouvé. Configuration manuelle requise."));
    } catch (const std::exception &error) {
        // An error from an overtaken search must not overwrite what the newer request shows.
        if (!current())
            co_return;
        setSearching(false);
        setManualEntryShown(true);
        setStatusText(QStringLiteral("Erreur: ") + errorText(error));
    }
}

QCoro::Task<> NetworkSetupController::_connectToKiosk(QString address)
{
    const QPointer<NetworkSetupController> self(this);
    // The number is read, not raised, so a test started by a search still counts as part of it.
    // Public callers raise it beforehand to end earlier work.
    const quint64 generation = m_generation;
    // The client keeps this address even when the test fails.
    client().setKioskIp(address);
    if (client().requirePairing() && !client().isPaired()) {
        // Nothing but the menu can be read before the device is paired.
        detection().useKioskAddress(address);
        askForPairing(address, QStringLiteral("Borne à %1 : appairage requis").arg(address));
        co_return;
    }
    const QString path = QStringLiteral("/api/statistics");
    const HttpClientService::Answer answer = co_await client().send("GET", path);
    if (!self || self->m_connected || self->m_generation != generation)
        co_return;
    // A body that is not a JSON object gives an empty object here, so its "reason" reads as an
    // empty string and does not match "forbidden".
    const QJsonObject refusal = QJsonDocument::fromJson(answer.body).object();
    const KioskAnswer kind = HttpClientService::sortAnswer("GET", path, answer);
    // The figures; or, paired, the kiosk's refusal of them to this device's
    // role, which shows that it knows the device all the same.
    const bool works =
        kind == KioskAnswer::kioskRecords ||
        (client().isPaired() && answer.status == 403 &&
         refusal.value(QStringLiteral("reason")).toString() == QLatin1String("forbidden"));
    if (works) {
        detection().useKioskAddress(address);
        // Set before the signal, which is also the notification of the connected property, so
        // listeners read true. It also stops the later steps of a search or test still waiting.
        m_connected = true;
        emit closeRequested(true);
        co_return;
    }
    if (answer.trust == KioskTrust::unknownCertificate) {
        askForPairing(address, HttpClientService::unknownCertificateText());
        co_return;
    }
    if (client().requirePairing() && !client().isPaired()) {
        // The kiosk no longer knows this device: the pairing was forgotten.
        askForPairing(
            address, QStringLiteral("La borne à %1 ne connaît plus cet appareil : appairage requis")
                         .arg(address));
        co_return;
    }
    setStatusText(QStringLiteral("Échec connexion à ") + address);
    setManualEntryShown(true);
    // Reached for any other failure; the page stays open so another address can be tried.
    setSearching(false);
}

void NetworkSetupController::askForPairing(const QString &address, const QString &why)
{
    setStatusText(why);
    setSearching(false);
    setManualEntryShown(true);
    // Asking again for the same address keeps the last pairing message on the card; another
    // address clears it, since that message was about a different kiosk.
    if (!m_pairingShown || m_pairingAddress != address) {
        m_pairingShown = true;
        m_pairingAddress = address;
        m_pairingMessage.clear();
        m_pairingFailed = false;
        emit pairingChanged();
    }
}

void NetworkSetupController::setPairingCode(const QString &code)
{
    if (m_pairingCode == code)
        return;
    m_pairingCode = code;
    emit pairingCodeChanged();
}

void NetworkSetupController::pairWithKiosk()
{
    if (m_pairingBusy || m_pairingAddress.isEmpty())
        return;
    // A search that runs changes nothing from now on.
    ++m_generation;
    // Address and code are passed by value, so typing during the pairing does not alter the
    // request under way.
    _pairWithKiosk(m_pairingAddress, m_pairingCode);
}

QCoro::Task<> NetworkSetupController::_pairWithKiosk(QString address, QString code)
{
    const QPointer<NetworkSetupController> self(this);
    m_pairingBusy = true;
    m_pairingMessage = QStringLiteral("Appairage en cours...");
    m_pairingFailed = false;
    emit pairingChanged();
    const PairingResult result =
        co_await client().pairWithKiosk(address, code, pairingDeviceName(), role::forStartOrder());
    // Only destruction is checked, not m_generation: the busy mark must be cleared and the result
    // shown even if a search began meanwhile.
    if (!self)
        co_return;
    consoleLine(result.consoleText);
    m_pairingBusy = false;
    m_pairingMessage = result.message;
    m_pairingFailed = !result.ok();
    emit pairingChanged();
    if (!result.ok())
        co_return;
    // The code is cleared only after success; after a failure it stays in the field to be
    // corrected.
    setPairingCode(QString());
    // Stored before the connection test, so the paired kiosk's address is kept even when that test
    // fails.
    SettingsStore::instance().setValue(NetworkDetectionService::rememberedAddressKey(), address);
    co_await _connectToKiosk(address);
}

} // namespace velmo
