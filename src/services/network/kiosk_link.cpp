/*
 * Keeps one link for the whole process behind a mutex and decides from it how each network request
 * goes out. publish() replaces the link and current() returns a copy, so a request works on one
 * consistent state even if the link changes meanwhile. createRequest() compares the scheme, host
 * and port with that copy: a match gets the pinned TLS configuration, and once a certificate is
 * known also the token and a fingerprint check.
 */
#include "services/network/kiosk_link.h"

#include "services/network/kiosk_tls.h"

#include <QMutex>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

namespace velmo {

namespace {

QMutex &linkMutex()
{
    static QMutex mutex;
    return mutex;
}

// The reference may be used only while linkMutex() is held.
KioskLink &sharedLink()
{
    static KioskLink link;
    return link;
}

} // namespace

KioskLink KioskLink::current()
{
    const QMutexLocker lock(&linkMutex());
    return sharedLink();
}

void KioskLink::publish(KioskLink link)
{
    const QMutexLocker lock(&linkMutex());
    sharedLink() = std::move(link);
}

QNetworkReply *KioskAwareAccessManager::createRequest(Operation operation,
                                                      const QNetworkRequest &request,
                                                      QIODevice *outgoingData)
{
    const QUrl url = request.url();
    const KioskLink link = KioskLink::current();
    const bool toKiosk = url.scheme() == QLatin1String("https") && !link.address.isEmpty() &&
                         url.host() == link.address && url.port() == link.port;
    if (!toKiosk)
        return QNetworkAccessManager::createRequest(operation, request, outgoingData);

    QNetworkRequest pinned(request);
    QSslCertificate certificate = link.certificate;
    // Not checked there yet: a configuration that trusts nothing, so that
    // the request fails rather than trust the system's authorities.
    pinned.setSslConfiguration(pinnedConfiguration(certificate));
    if (!certificate.isNull())
        pinned.setRawHeader("Authorization", "Bearer " + link.token.toUtf8());
    QNetworkReply *reply = QNetworkAccessManager::createRequest(operation, pinned, outgoingData);
    if (certificate.isNull())
        return reply;
    reply->ignoreSslErrors(pinnedErrors(certificate));
    const QString pin = certificateFingerprint(certificate);
    // Runs when the handshake is done, before request data is sent. `reply` as context ends the
    // connection with it.
    connect(reply, &QNetworkReply::encrypted, reply, [reply, pin] {
        if (certificateFingerprint(reply->sslConfiguration().peerCertificate()) != pin)
            reply->abort();
    });
    return reply;
}

} // namespace velmo
