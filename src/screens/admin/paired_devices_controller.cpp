/*
 * Lists the devices paired with a kiosk and revokes them, turning the asynchronous replies of
 * StaffData into rows and French texts for QML. load() numbers each read, and read() fills the
 * rows only while its number is the newest, so an older answer cannot overwrite a later one.
 * revoke() finds the name to show, then revokeTask() sends the request, reports through notice()
 * and reads the list again if the kiosk was reached. A change of source empties the list and
 * starts over.
 */
#include "screens/admin/paired_devices_controller.h"

#include "screens/auth/staff_session.h"
#include "services/staff/staff_data.h"
#include "services/staff/staff_data_service.h"

namespace velmo {

namespace {

QString timeText(const QDateTime &time)
{
    return time.isValid() ? time.toString(QStringLiteral("dd/MM/yyyy HH:mm"))
                          : QStringLiteral("Jamais");
}

} // namespace

PairedDevicesController::PairedDevicesController(QObject *parent)
    : PairedDevicesController(&StaffDataService::instance(), parent)
{
}

PairedDevicesController::PairedDevicesController(StaffData *data, QObject *parent)
    : QObject(parent), m_data(data)
{
    // The rows belong to the previous source, so they go before the new read starts. load() also
    // raises the generation, which makes a read still waiting on the old source drop its answer.
    connect(m_data, &StaffData::sourceChanged, this, [this] {
        m_rows.clear();
        m_loadError.clear();
        emit devicesChanged();
        load();
    });
}

bool PairedDevicesController::isLocalData() const
{
    return m_data && m_data->isLocal();
}

QString PairedDevicesController::roleText(const QString &role)
{
    if (role == QLatin1String("kitchen"))
        return QStringLiteral("Cuisine");
    if (role == QLatin1String("restaurant"))
        return QStringLiteral("Gérant (tableau de bord)");
    if (role == QLatin1String("admin"))
        return QStringLiteral("Administration");
    if (role == QLatin1String("board") || role == QLatin1String("pickup"))
        return QStringLiteral("Écran de retrait");
    if (role == QLatin1String("counter"))
        return QStringLiteral("Comptoir");
    return role;
}

QString PairedDevicesController::failureText(const StaffReply &reply)
{
    // Unreachable is told apart before the refusal is looked at. Two refusals get wording of their
    // own here; the others use the session's common texts.
    if (reply.isUnreachable())
        return QStringLiteral("Borne injoignable : rien n'a été modifié");
    switch (reply.refusal) {
    case Refusal::forbidden:
        return QStringLiteral("Refusé : cet appareil ne peut pas gérer les appareils");
    case Refusal::notFound:
        return QStringLiteral("Erreur: appareil introuvable (déjà révoqué ?)");
    default:
        break;
    }
    return StaffSession::refusalText(reply);
}

void PairedDevicesController::load()
{
    read(++m_generation);
}

QCoro::Task<> PairedDevicesController::read(quint64 generation)
{
    // Either object may be destroyed during the wait. The guard is tested before m_generation,
    // which is a member. A superseded read leaves loading as it is, for the newer read to end.
    QPointer<PairedDevicesController> guard(this);
    QPointer<StaffData> data = m_data;
    setLoading(true);
    const StaffResult<QList<PairedDevice>> result = co_await data->pairedDevices();
    if (!guard || !data || generation != m_generation)
        co_return;
    if (result.ok()) {
        m_rows.clear();
        for (const PairedDevice &device : result.value) {
            m_rows.append(QVariantMap{{QStringLiteral("id"), device.id},
                                      {QStringLiteral("name"), device.name},
                                      {QStringLiteral("role"), device.role},
                                      {QStringLiteral("roleText"), roleText(device.role)},
                                      {QStringLiteral("pairedText"), timeText(device.pairedAt)},
                                      {QStringLiteral("lastSeenText"), timeText(device.lastSeen)}});
        }
        m_loadError.clear();
    } else if (result.isUnreachable()) {
        m_loadError = QStringLiteral("Borne injoignable : appareils inconnus");
    } else {
        m_loadError = failureText(result);
    }
    emit devicesChanged();
    setLoading(false);
    // A refusal still counts as reached; local data reports nothing, as no kiosk was asked.
    if (!data->isLocal())
        emit kioskRead(!result.isUnreachable());
}

void PairedDevicesController::revoke(const QString &id)
{
    // The id serves as the name when no row matches.
    QString name = id;
    for (const QVariant &row : std::as_const(m_rows)) {
        const QVariantMap device = row.toMap();
        if (device.value(QStringLiteral("id")).toString() == id)
            name = device.value(QStringLiteral("name")).toString();
    }
    revokeTask(id, name);
}

// The strings are taken by value because the coroutine outlives the caller's references.
QCoro::Task<> PairedDevicesController::revokeTask(QString id, QString name)
{
    QPointer<PairedDevicesController> guard(this);
    QPointer<StaffData> data = m_data;
    // Counted, not flagged: when the first of two overlapping revocations ends, the count goes
    // from 2 to 1 and busy stays true.
    ++m_busy;
    emit busyChanged();
    const StaffReply reply = co_await data->revokeDevice(id);
    if (!guard)
        co_return;
    --m_busy;
    emit busyChanged();
    if (reply.ok())
        emit notice(QStringLiteral("Appareil révoqué : ") + name, true);
    else
        emit notice(failureText(reply), false);
    // Read again either way: a device already revoked elsewhere leaves the
    // list too.
    if (!reply.isUnreachable())
        load();
}

void PairedDevicesController::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

} // namespace velmo
