#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velmo {

class HttpClientService;
class StaffData;

// Whether this staff device must be paired with its kiosk before anything
// else: it was given a kiosk (an address in use or remembered) and its
// client sends nothing guarded without a pairing, and it has none (an
// installation set up before pairing existed, a pairing the kiosk forgot),
// or the kiosk's address shows a certificate other than the one it was
// paired with. Never on the kiosk itself. `reason` says which, in French.
class PairingRequirement : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool required READ isRequired NOTIFY changed)
    Q_PROPERTY(QString reason READ reason NOTIFY changed)

public:
    // On the process-wide client and staff data.
    explicit PairingRequirement(QObject *parent = nullptr);
    // On these (tests).
    PairingRequirement(HttpClientService *client, StaffData *data, QObject *parent = nullptr);

    bool isRequired() const { return m_required; }
    QString reason() const { return m_reason; }

signals:
    void changed();

private:
    void update();

    QPointer<HttpClientService> m_client;
    // The kiosk refused this device's token: it no longer knows it.
    bool m_forgotten = false;
    bool m_required = false;
    QString m_reason;
};

} // namespace velmo
