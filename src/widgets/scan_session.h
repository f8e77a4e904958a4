#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velmo {

class BarcodeService;

// The scanner dialog's hold on the scanner service. open() installs the
// dialog's actions on the service (the last opener wins) and opens a scan
// period; close() closes the scan period. The installed actions stay on the
// service until someone replaces them, and do nothing once the session is
// closed or gone, so a code or a time-out that comes after the dialog has
// closed reaches nobody.
class ScanSession : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)

public:
    explicit ScanSession(QObject *parent = nullptr);
    ~ScanSession() override;

    // The service used; BarcodeService::instance() unless set (tests).
    void setService(BarcodeService *service) { m_service = service; }

    bool isOpen() const { return m_open; }

    // Installs this session's actions on the service and opens a scan period.
    Q_INVOKABLE void open();
    // Opens a scan period again after a time-out (the actions are still ours
    // unless someone replaced them, in which case they are installed again).
    Q_INVOKABLE void retry();
    // Closes the scan period; later codes and time-outs are ignored.
    Q_INVOKABLE void close();

signals:
    void isOpenChanged();
    // A code arrived while the session was open.
    void codeScanned(const QString &code);
    // The scan period ended without a code (the service's message).
    void scanFailed(const QString &message);

private:
    BarcodeService &service() const;
    void install();

    BarcodeService *m_service = nullptr;
    bool m_open = false;
};

} // namespace velmo
