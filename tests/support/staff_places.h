#pragma once

#include <QString>
#include <memory>

namespace velmo {
class DatabaseService;
class HttpClientService;
class KioskServer;
class KioskStaffData;
class LocalStaffData;
class StaffData;
} // namespace velmo

namespace velmo::test {

// The two places a staff device's data comes from, for tests that run each
// case on both: the device's own stores (a database file "own.db" and a
// pictures folder of its own, LocalStaffData) and a real kiosk server on
// 127.0.0.1, reached through a client of its own (KioskStaffData). The
// kiosk, once started, works on a database of its own ("kiosk.db") or on
// the device's own one, as the test asks.
class StaffPlaces
{
public:
    // The data rows "local" and "kiosk" (one column, "onKiosk").
    static void addPlaceRows();
    // Whether the current data row names the kiosk (its tag begins with
    // "kiosk").
    static bool kioskRow();

    // Everything in `directory`, which outlives the places.
    explicit StaffPlaces(const QString &directory);
    ~StaffPlaces();

    DatabaseService &ownDatabase() { return *m_own; }
    LocalStaffData &local() { return *m_local; }
    HttpClientService &client() { return *m_client; }
    KioskStaffData &kiosk() { return *m_kiosk; }

    // Starts the kiosk on `database` (its own file when null) with its
    // pictures in the directory, on `port` (0: any free one), and gives the
    // client its address and port; false when it cannot listen.
    bool startKiosk(DatabaseService *database = nullptr, quint16 port = 0);
    // The kiosk goes; the client keeps the address, which no longer answers.
    void stopKiosk();
    KioskServer *server() { return m_server.get(); }

    // The data of the place in use and the database that holds it: the
    // kiosk's once started, else the device's own.
    StaffData &data();
    DatabaseService &database();
    // Where the place in use keeps the pictures it is sent: "own-pictures"
    // for the device's own stores, "pictures" for the kiosk.
    QString picturesDirectory() const;
    QString ownPicturesDirectory() const;
    QString kioskPicturesDirectory() const;

private:
    QString m_directory;
    std::unique_ptr<DatabaseService> m_own;
    std::unique_ptr<LocalStaffData> m_local;
    std::unique_ptr<HttpClientService> m_client;
    std::unique_ptr<KioskStaffData> m_kiosk;
    std::unique_ptr<DatabaseService> m_kioskDatabase;
    DatabaseService *m_servedDatabase = nullptr;
    std::unique_ptr<KioskServer> m_server;
};

} // namespace velmo::test
