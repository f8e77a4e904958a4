#pragma once

#include "models/paired_device.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace velmo {

class StaffData;
struct StaffReply;

// The staff devices paired with the kiosk, as the administration's devices
// page lists them, and their revocation: a revoked device's token is
// refused by the kiosk from then on, so it must be paired again. On the
// staff data (the kiosk's once the device was given one). French only.
class PairedDevicesController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The devices in the kiosk's order, as rows: "id", "name", "role" (its
    // name), "roleText" (French), "pairedText" and "lastSeenText"
    // ("dd/MM/yyyy HH:mm"; "Jamais" when the device was never seen).
    Q_PROPERTY(QVariantList devices READ devices NOTIFY devicesChanged)
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)
    // Why the list could not be read the last time; empty after a good read.
    Q_PROPERTY(QString loadError READ loadError NOTIFY devicesChanged)
    Q_PROPERTY(bool localData READ isLocalData NOTIFY devicesChanged)
    // A revocation is on its way.
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)

public:
    // On the process-wide staff data.
    explicit PairedDevicesController(QObject *parent = nullptr);
    explicit PairedDevicesController(StaffData *data, QObject *parent = nullptr);

    QVariantList devices() const { return m_rows; }
    bool isLoading() const { return m_loading; }
    QString loadError() const { return m_loadError; }
    bool isLocalData() const;
    bool isBusy() const { return m_busy > 0; }

    // Reads the list again; a list that cannot be read keeps what it shows.
    Q_INVOKABLE void load();
    // Revokes device `id`; the outcome comes by notice(), and the list is
    // read again once the kiosk confirmed it.
    Q_INVOKABLE void revoke(const QString &id);

    // A paired role in French ("Cuisine", "Comptoir"…); an unknown one as
    // it is.
    Q_INVOKABLE static QString roleText(const QString &role);
    static QString failureText(const StaffReply &reply);

signals:
    void devicesChanged();
    void loadingChanged();
    void busyChanged();
    // A message for the message bar: the text and whether it is good news.
    void notice(const QString &message, bool ok);
    // A read ended; `reached` is false when the kiosk did not answer it.
    void kioskRead(bool reached);

private:
    QCoro::Task<> read(quint64 generation);
    QCoro::Task<> revokeTask(QString id, QString name);
    void setLoading(bool loading);

    QPointer<StaffData> m_data;
    quint64 m_generation = 0;
    QVariantList m_rows;
    QString m_loadError;
    bool m_loading = true;
    int m_busy = 0;
};

} // namespace velmo
