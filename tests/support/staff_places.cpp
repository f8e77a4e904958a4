/*
 * Sets up the device's own stores and a kiosk on loopback side by side, and sends each test to one
 * of them. The switch is the client's kiosk address: while it is empty, data() and
 * picturesDirectory() give the device's own place, afterwards the kiosk's. database() goes by the
 * database last handed to a server instead.
 */
#include "support/staff_places.h"

#include "services/database/database_service.h"
#include "services/network/http_client_service.h"
#include "services/network/kiosk_server.h"
#include "services/staff/kiosk_staff_data.h"
#include "services/staff/local_staff_data.h"
#include "support/client_pairing.h"

#include <QDir>
#include <QHostAddress>
#include <QTest>

namespace velmo::test {

void StaffPlaces::addPlaceRows()
{
    QTest::addColumn<bool>("onKiosk");
    QTest::newRow("local") << false;
    QTest::newRow("kiosk") << true;
}

bool StaffPlaces::kioskRow()
{
    // The tag is null when no data row is running, which counts as not the kiosk.
    const char *tag = QTest::currentDataTag();
    return tag && QByteArray(tag).startsWith("kiosk");
}

StaffPlaces::StaffPlaces(const QString &directory)
    : m_directory(directory),
      m_own(std::make_unique<DatabaseService>(QDir(directory).filePath(QStringLiteral("own.db")))),
      m_local(std::make_unique<LocalStaffData>(*m_own)),
      m_client(std::make_unique<HttpClientService>()),
      m_kiosk(std::make_unique<KioskStaffData>(*m_client))
{
    m_local->pictures().setDirectory(ownPicturesDirectory());
    // Loopback answers or refuses at once: a short bound keeps failing
    // cases quick.
    m_client->setRequestTimeoutMs(1500);
}

StaffPlaces::~StaffPlaces()
{
    // Users of the client first, then what they reached.
    m_kiosk.reset();
    m_client.reset();
    m_server.reset();
    m_kioskDatabase.reset();
    m_local.reset();
    m_own.reset();
}

bool StaffPlaces::startKiosk(DatabaseService *database, quint16 port)
{
    if (!database) {
        // Made once and kept, so a kiosk that is stopped and started again finds its earlier data.
        if (!m_kioskDatabase)
            m_kioskDatabase = std::make_unique<DatabaseService>(
                QDir(m_directory).filePath(QStringLiteral("kiosk.db")));
        database = m_kioskDatabase.get();
    }
    // stopKiosk() leaves this set, so a test can still look into the kiosk's database while the
    // server is down.
    m_servedDatabase = database;
    // A server from an earlier call is destroyed by this assignment, before the new one listens.
    m_server = std::make_unique<KioskServer>(*database);
    m_server->setPicturesDirectory(kioskPicturesDirectory());
    if (!m_server->startServer(QHostAddress::LocalHost, port))
        return false;
    // The device pairs with the kiosk as a staff device does, as an admin
    // station (every route).
    if (!pairClient(*m_client, *m_server, QStringLiteral("127.0.0.1"),
                    QDir(m_directory).filePath(QStringLiteral("own-pairing"))))
        return false;
    // Asked of the server because `port` may be 0, where the system picks the real one.
    m_client->setPort(m_server->serverPort());
    m_client->setKioskIp(QStringLiteral("127.0.0.1"));
    return true;
}

void StaffPlaces::stopKiosk()
{
    m_server.reset();
}

StaffData &StaffPlaces::data()
{
    if (!m_client->kioskIp().isEmpty())
        return *m_kiosk;
    return *m_local;
}

QString StaffPlaces::ownPicturesDirectory() const
{
    return QDir(m_directory).filePath(QStringLiteral("own-pictures"));
}

QString StaffPlaces::kioskPicturesDirectory() const
{
    return QDir(m_directory).filePath(QStringLiteral("pictures"));
}

QString StaffPlaces::picturesDirectory() const
{
    return m_client->kioskIp().isEmpty() ? ownPicturesDirectory() : kioskPicturesDirectory();
}

DatabaseService &StaffPlaces::database()
{
    if (m_servedDatabase)
        return *m_servedDatabase;
    return *m_own;
}

} // namespace velmo::test
