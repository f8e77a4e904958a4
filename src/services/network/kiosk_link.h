#pragma once

#include <QNetworkAccessManager>
#include <QSslCertificate>
#include <QString>

namespace velmo {

// The device's link to its kiosk as its client holds it now, readable from
// any thread: where the kiosk is, the device's token and the certificate
// pinned there (null until the client checked it at that address). The
// process-wide client keeps it up to date.
struct KioskLink
{
    QString address;
    int port = 0;
    QString token;
    QSslCertificate certificate;

    static KioskLink current();
    static void publish(KioskLink link);
};

// A network access manager for what the screens load from the kiosk
// themselves (its pictures): a request to https://<kiosk address>:<port>
// goes with the pinned certificate and the device's token, as the client's
// own requests do, and is refused when the kiosk shows another
// certificate. Every other request is left as it is.
class KioskAwareAccessManager : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request,
                                 QIODevice *outgoingData) override;
};

} // namespace velmo
