/*
 * Gives tests a private kiosk data folder, a network switched on and off by hand, and a second
 * thread to run fake devices in. That thread owns an anchor object, and work posted to the anchor
 * runs there while the caller waits.
 */
#include "support/backoffice_fixture.h"

#include "platform/settings_store.h"

#include <QCoreApplication>

namespace velmo::test {

QString useTemporaryKioskData(const QTemporaryDir &dir,
                              FakeCloudBackoffice::Certificates *certificates)
{
    if (!dir.isValid())
        return QStringLiteral("no temporary directory");
    qputenv("VELMO_DATA_DIR", dir.path().toUtf8());
    SettingsStore::instance().reopen(dir.filePath(QStringLiteral("settings.ini")));
    return FakeCloudBackoffice::makeCertificates(dir.path(), QStringLiteral("cloud"), certificates);
}

NetworkInterfaceInfo wiredLink()
{
    NetworkInterfaceInfo info;
    info.name = QStringLiteral("eth0");
    info.kind = InterfaceKind::wired;
    info.up = true;
    info.running = true;
    info.ipv4.append({QHostAddress(QStringLiteral("198.18.3.4")), 24});
    return info;
}

FixedLink::FixedLink() : connectivity(&interfaces), adapter(&connectivity, &interfaces) {}

void FixedLink::setOnline(bool online)
{
    interfaces.setInterfaces(online ? QList{wiredLink()} : QList<NetworkInterfaceInfo>{});
    connectivity.refresh();
}

DeviceThread::DeviceThread()
{
    m_thread.start();
    m_anchor.moveToThread(&m_thread);
}

DeviceThread::~DeviceThread()
{
    // An object can only be moved away by the thread it lives in, so the anchor is sent home from
    // inside, while the event loop still runs. Afterwards it can be destroyed once the thread has
    // ended.
    run([this] { m_anchor.moveToThread(QCoreApplication::instance()->thread()); });
    m_thread.quit();
    m_thread.wait();
}

void DeviceThread::run(const std::function<void()> &work)
{
    // Blocks until `work` has returned, so calling this from the device thread itself would
    // deadlock.
    QMetaObject::invokeMethod(&m_anchor, work, Qt::BlockingQueuedConnection);
}

} // namespace velmo::test
