/*
 * Passes the scanner service's codes and errors on as signals while the session is open. Each
 * start of a scan period, first or repeated, puts the callbacks on the service first.
 */
#include "widgets/scan_session.h"

#include "services/barcode/barcode_service.h"

namespace velmo {

ScanSession::ScanSession(QObject *parent) : QObject(parent) {}

ScanSession::~ScanSession()
{
    close();
}

BarcodeService &ScanSession::service() const
{
    return m_service ? *m_service : BarcodeService::instance();
}

void ScanSession::install()
{
    const QPointer<ScanSession> self(this);
    service().setOnBarcodeScanned([self](const QString &code) {
        if (self && self->m_open)
            emit self->codeScanned(code);
    });
    service().setOnError([self](const QString &message) {
        if (self && self->m_open)
            emit self->scanFailed(message);
    });
}

void ScanSession::open()
{
    if (!m_open) {
        m_open = true;
        emit isOpenChanged();
    }
    install();
    service().startScanning();
}

void ScanSession::retry()
{
    if (!m_open)
        return;
    install();
    service().startScanning();
}

void ScanSession::close()
{
    if (!m_open)
        return;
    // Cleared before the service is told to stop, so a callback made during stopScanning() already
    // finds the session closed and emits nothing.
    m_open = false;
    service().stopScanning();
    emit isOpenChanged();
}

} // namespace velmo
