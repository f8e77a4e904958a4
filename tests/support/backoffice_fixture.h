#pragma once

#include "fakes/fake_cloud_backoffice.h"
#include "platform/connectivity.h"
#include "platform/network_interfaces.h"
#include "services/network/network_adapter_service.h"

#include <QObject>
#include <QTemporaryDir>
#include <QThread>
#include <functional>

namespace velmo::test {

// Everything of a kiosk kept in `dir`: the data directory (VELMO_DATA_DIR)
// and the process's settings file there, never the user's, and a test
// authority with a certificate for the fake back-office, made there with
// openssl. Empty on success, otherwise why not.
QString useTemporaryKioskData(const QTemporaryDir &dir,
                              FakeCloudBackoffice::Certificates *certificates);

// A wired link, up and running, with an address on the test range.
NetworkInterfaceInfo wiredLink();

// The network as the synchronisation sees it, set by hand: the interfaces,
// the connectivity derived from them and the adapter service over both.
// Starts without any link.
struct FixedLink
{
    FixedLink();
    // A wired link or none, then the connectivity read again.
    void setOnline(bool online);

    FixedNetworkInterfaces interfaces;
    Connectivity connectivity;
    NetworkAdapterService adapter;
};

// A thread for the devices the kiosk talks to (printers, back-office), as
// they are other machines: work is handed to it and waited for.
class DeviceThread
{
public:
    DeviceThread();
    ~DeviceThread();
    DeviceThread(const DeviceThread &) = delete;
    DeviceThread &operator=(const DeviceThread &) = delete;

    void run(const std::function<void()> &work);

private:
    QThread m_thread;
    QObject m_anchor;
};

} // namespace velmo::test
