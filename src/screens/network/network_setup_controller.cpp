/*
 * Drives the search for a kiosk and the test of its address as two coroutines that share one
 * generation number. A search bumps the number, waits for detection to initialize, polls for an
 * address and hands the first one to the connection step, which runs under the same number. A
 * connection asked for by hand bumps the number first, so a search still waiting finds itself out
 * of date. After each wait the coroutines check that the controller still exists and that their
 * number is current before they touch any member. The setters signal only real changes, so
 * repeating a state is silent.
 */
#include "screens/network/network_setup_controller.h"

#include "platform/diagnostics.h"
#include "platform/environment.h"
#include "services/network/http_client_service.h"
#include "services/network/network_detection_service.h"

#include <QTimer>
#include <exception>
#include <qcoro/qcorotimer.h>

namespace velmo {

namespace {

// A negative delay counts as zero. Even then the wait goes through the event loop, so the caller
// resumes later and has to check its state again.
QCoro::Task<> sleepFor(int ms)
{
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
    // The parameter named detection hides the method, hence "this->". The method also resolves a
    // null argument to the shared instance, so the signal is connected in both cases.
    connect(&this->detection(), &NetworkDetectionService::linksChanged, this,
            &NetworkSetupController::wiredChanged);
}

NetworkSetupController::~NetworkSetupController() = default;

NetworkDetectionService &NetworkSetupController::detection() const
{
    // The QPointer turns null if the given service is destroyed, and calls then go to the shared
    // instance.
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
    // The optional tells "not set" from "set to an empty list": an empty list that was set is
    // returned as it is and hides the defaults.
    return m_quickAddresses ? *m_quickAddresses : defaultQuickAddresses();
}

void NetworkSetupController::setQuickAddresses(const QStringList &addresses)
{
    // Setting a list equal to the defaults while none is set still stores it and signals; from
    // then on the environment is no longer read.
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
    // Only fills in the field; no connection starts until connectToKiosk is called.
    setEnteredAddress(address);
}

QCoro::Task<> NetworkSetupController::_startAutoDiscovery()
{
    // The controller can be destroyed during any wait below, while the coroutine's own frame lives
    // on. Members may be reached after a wait only once this pointer is checked.
    const QPointer<NetworkSetupController> self(this);
    const quint64 generation = ++m_generation;
    const auto current = [&self, generation] {
        return self && !self->m_connected && self->m_generation == generation;
    };
    try {
        setSearching(true);
        setStatusText(QStringLiteral("Recherche du serveur kiosque..."));
        co_await detection().initialize();
        if (!current())
            co_return;
        // Both limits are read again on each round, so changing them affects a running search.
        // With the defaults an unsuccessful search waits 15 x 2000 ms, or 30 seconds, after
        // initialization; with zero polls it goes straight to manual entry.
        for (int poll = 0; poll < m_maxPolls; ++poll) {
            co_await sleepFor(m_pollInterval);
            if (!current())
                co_return;
            if (const std::optional<QString> address = detection().kioskServerIP()) {
                setStatusText(QStringLiteral("Serveur trouvé à: ") + *address);
                // Calls the inner step, not connectToKiosk, which would bump the generation and
                // make this search out of date. A failed test ends the search too: the remaining
                // polls are not used.
                co_await _connectToKiosk(*address);
                co_return;
            }
        }
        setSearching(false);
        setManualEntryShown(true);
        setStatusText(QStringLiteral("Serveur non trouvé. Configuration manuelle requise."));
    } catch (const std::exception &error) {
        // The exception may arrive after a wait during which the page closed or a newer search
        // began, so the same check comes before the error is shown.
        if (!current())
            co_return;
        setSearching(false);
        setManualEntryShown(true);
        setStatusText(QStringLiteral("Erreur: ") + errorText(error));
    }
}

// The address is taken by value because the coroutine still needs it after the wait, when a
// caller's reference could be gone.
QCoro::Task<> NetworkSetupController::_connectToKiosk(QString address)
{
    const QPointer<NetworkSetupController> self(this);
    // Read, not bumped: the caller has already claimed the number, either as a search or through
    // connectToKiosk.
    const quint64 generation = m_generation;
    // The client keeps this address even when the test fails.
    client().setKioskIp(address);
    const std::optional<QJsonObject> statistics = co_await client().getStatisticsFromKiosk();
    if (!self || self->m_connected || self->m_generation != generation)
        co_return;
    if (statistics) {
        // The address is published and m_connected set before the signal, because closeRequested
        // is also the notification of the connected property and its receivers may read both at
        // once.
        detection().useKioskAddress(address);
        m_connected = true;
        emit closeRequested(true);
        co_return;
    }
    setStatusText(QStringLiteral("Échec connexion à ") + address);
    setManualEntryShown(true);
    setSearching(false);
}

} // namespace velmo
