// Runner of the Qt Quick tests: the real "Velmo" module, offscreen, on a
// database file of its own, with a small "TestSupport" singleton to set
// environment variables and prepare rows between cases.

#include "escpos_decoder.h"
#include "fakes/fake_escpos_printer.h"
#include "fakes/fake_kiosk_http.h"
#include "platform/clock.h"
#include "platform/connectivity.h"
#include "platform/network_interfaces.h"
#include "platform/settings_store.h"
#include "qml/kiosk_network_factory.h"
#include "services/auth/auth_service.h"
#include "services/barcode/barcode_service.h"
#include "services/database/database_service.h"
#include "services/database/schema.h"
#include "services/database/sqlite.h"
#include "services/locale/locale_service.h"
#include "services/network/http_client_service.h"
#include "services/network/kiosk_certificate.h"
#include "services/network/kiosk_server.h"
#include "services/network/network_detection_service.h"
#include "services/printing/receipt_service.h"
#include "services/trust/pairing_codes.h"
#include "support/client_pairing.h"
#include "support/paired_client.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>
#include <sodium.h>

Q_IMPORT_QML_PLUGIN(VelmoPlugin)

// A fake ESC/POS printer as QML sees it.
class FakePrinter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString host READ host CONSTANT)
    Q_PROPERTY(int port READ port CONSTANT)
    Q_PROPERTY(int connectionCount READ connectionCount NOTIFY changed)
    Q_PROPERTY(int closedCount READ closedCount NOTIFY changed)

public:
    explicit FakePrinter(QObject *parent = nullptr) : QObject(parent)
    {
        for (auto signal : {&velmo::test::FakeEscPosPrinter::connectionOpened,
                            &velmo::test::FakeEscPosPrinter::bytesReceived,
                            &velmo::test::FakeEscPosPrinter::connectionClosed})
            connect(&m_printer, signal, this, &FakePrinter::changed);
    }

    velmo::test::FakeEscPosPrinter &printer() { return m_printer; }
    QString host() const { return m_printer.host(); }
    int port() const { return m_printer.port(); }
    int connectionCount() const { return m_printer.connectionCount(); }
    int closedCount() const { return m_printer.closedCount(); }

    // What connection `index` sent, decoded into readable lines.
    Q_INVOKABLE QString decoded(int index) const
    {
        return velmo::decodeEscPos(m_printer.received(index));
    }
    Q_INVOKABLE void refuse() { m_printer.refuse(); }
    // Later connection attempts hang until the client's time-out.
    Q_INVOKABLE bool stall() { return m_printer.stall(); }
    Q_INVOKABLE void clear()
    {
        m_printer.clear();
        emit changed();
    }

signals:
    void changed();

private:
    velmo::test::FakeEscPosPrinter m_printer;
};

// A real kiosk server on a database file of its own, in a temporary folder
// that goes with it; its pictures are kept there too.
class RealKiosk : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int port READ port CONSTANT)
    Q_PROPERTY(QString picturesDirectory READ picturesDirectory CONSTANT)

public:
    explicit RealKiosk(QObject *parent) : QObject(parent) {}

    bool start(const QString &host)
    {
        if (!m_dir.isValid())
            return false;
        m_database =
            std::make_unique<velmo::DatabaseService>(m_dir.filePath(QStringLiteral("kiosk.db")));
        m_server = std::make_unique<velmo::KioskServer>(*m_database);
        m_server->setPicturesDirectory(picturesDirectory());
        m_host = host;
        if (!m_server->startServer(QHostAddress(host), 0))
            return false;
        // The process-wide client speaks to it as a paired admin station
        // does: over TLS, pinned to its certificate, with a token.
        return velmo::test::pairClient(velmo::HttpClientService::instance(), *m_server, host,
                                       m_dir.filePath(QStringLiteral("device")));
    }
    ~RealKiosk() override
    {
        if (m_server)
            velmo::HttpClientService::instance().forgetPairing();
    }
    int port() const { return m_server ? m_server->serverPort() : 0; }
    // A request to this kiosk as a paired admin station of the test sends
    // it (over TLS, pinned, with a device's token): {status, body}.
    QVariantMap request(const QString &method, const QString &path, const QByteArray &body)
    {
        if (!m_admin)
            m_admin = velmo::test::pairDirectly(*m_server, velmo::DeviceRole::admin);
        const velmo::test::KioskReply reply = velmo::test::kioskRequest(
            m_network, QHostAddress(m_host), quint16(m_server->serverPort()), method.toLatin1(),
            path, m_admin->certificate, m_admin->token, body);
        return {{QStringLiteral("status"), reply.status},
                {QStringLiteral("body"), QString::fromUtf8(reply.body)}};
    }
    QString picturesDirectory() const { return m_dir.filePath(QStringLiteral("pictures")); }
    velmo::DatabaseService &database() { return *m_database; }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<velmo::DatabaseService> m_database;
    std::unique_ptr<velmo::KioskServer> m_server;
    QString m_host;
    QNetworkAccessManager m_network;
    std::optional<velmo::test::PairedClient> m_admin;
};

class TestSupport : public QObject
{
    Q_OBJECT
    // False from usePrinters() until the receipt service's initialization
    // that it started has ended.
    Q_PROPERTY(bool printersReady READ printersReady NOTIFY printersReadyChanged)

public:
    using QObject::QObject;

    bool printersReady() const { return m_printersReady; }

    Q_INVOKABLE void setEnv(const QString &name, const QString &value)
    {
        qputenv(name.toUtf8().constData(), value.toUtf8());
    }
    Q_INVOKABLE void unsetEnv(const QString &name) { qunsetenv(name.toUtf8().constData()); }
    // Forgets a key of the settings store.
    Q_INVOKABLE void removeSetting(const QString &key)
    {
        velmo::SettingsStore::instance().remove(key);
    }
    // Stores a value in the settings store, as the program's pages do.
    Q_INVOKABLE void putSetting(const QString &key, const QVariant &value)
    {
        velmo::SettingsStore::instance().setValue(key, value);
    }
    Q_INVOKABLE void resetLocale() { velmo::LocaleService::instance().reset(); }

    // The device's interfaces as the Connectivity singleton reads them: one
    // wired interface with an address, up (a link) or down (none); restore()
    // gives the system's listing back.
    Q_INVOKABLE void setNetworkLink(bool up)
    {
        velmo::NetworkInterfaceInfo wired;
        wired.name = QStringLiteral("eth0");
        wired.kind = velmo::InterfaceKind::wired;
        wired.up = up;
        wired.running = up;
        wired.ipv4 = {velmo::InterfaceAddress{QHostAddress(QStringLiteral("198.18.7.20")), 24}};
        m_interfaces.setInterfaces({wired});
        velmo::NetworkInterfaces::setInstance(&m_interfaces);
        m_interfacesSet = true;
        velmo::Connectivity::instance().refresh();
    }
    Q_INVOKABLE void restoreNetworkLink()
    {
        m_interfacesSet = false;
        velmo::NetworkInterfaces::setInstance(nullptr);
        velmo::Connectivity::instance().refresh();
    }

    // A fake printer listening on `host`:`port` (0: any free port); null
    // when it cannot bind. It lives until the test case's engine goes.
    Q_INVOKABLE QObject *startFakePrinter(const QString &host, int port = 0)
    {
        auto *fake = new FakePrinter(this);
        if (!fake->printer().listen(QHostAddress(host), quint16(port))) {
            delete fake;
            return nullptr;
        }
        return fake;
    }
    Q_INVOKABLE void stopFakePrinter(QObject *fake) { delete fake; }

    // A fake kiosk on `host`, on a free port, answering the discovery line
    // and the categories and statistics requests; null when it cannot bind.
    // The process-wide kiosk discovery and client use its port from now on
    // (useKioskPort).
    Q_INVOKABLE QObject *startFakeKiosk(const QString &host)
    {
        auto *kiosk = new velmo::test::FakeKioskHttp(this);
        if (!kiosk->listen(QHostAddress(host))) {
            delete kiosk;
            return nullptr;
        }
        kiosk->setDiscoveryAnswer("VELMO_APP:KIOSK:fake\n");
        kiosk->setAnswer("GET", "/api/categories", 200, "[]");
        kiosk->setAnswer("GET", "/api/statistics", 200, R"({"totalOrders": 0})");
        useKioskPort(kiosk->port());
        return kiosk;
    }
    Q_INVOKABLE void stopFakeKiosk(QObject *kiosk) { delete kiosk; }
    // The fake kiosk's answer to "METHOD /path" from now on.
    Q_INVOKABLE void setKioskAnswer(QObject *kiosk, const QString &method, const QString &path,
                                    int status, const QString &body)
    {
        if (auto *fake = dynamic_cast<velmo::test::FakeKioskHttp *>(kiosk))
            fake->setAnswer(method.toUtf8(), path.toUtf8(), status, body.toUtf8());
    }
    // Whether the fake kiosk answers nothing from now on (requests hang
    // until the client's time-out).
    Q_INVOKABLE void setKioskSilent(QObject *kiosk, bool silent)
    {
        if (auto *fake = dynamic_cast<velmo::test::FakeKioskHttp *>(kiosk))
            fake->setSilent(silent);
    }
    // Every request the fake kiosk read: {method, path, body}.
    Q_INVOKABLE QVariantList kioskRequests(QObject *kiosk) const
    {
        QVariantList list;
        if (auto *fake = dynamic_cast<velmo::test::FakeKioskHttp *>(kiosk)) {
            for (const auto &request : fake->requests())
                list.append(
                    QVariantMap{{QStringLiteral("method"), QString::fromUtf8(request.method)},
                                {QStringLiteral("path"), QString::fromUtf8(request.path)},
                                {QStringLiteral("body"), QString::fromUtf8(request.body)}});
        }
        return list;
    }
    // The kiosk port of the process-wide discovery and client, with short
    // time-outs (loopback answers or refuses at once).
    Q_INVOKABLE void useKioskPort(int port)
    {
        auto &detection = velmo::NetworkDetectionService::instance();
        detection.setPort(port);
        detection.setConnectTimeoutMs(300);
        detection.setAnswerTimeoutMs(500);
        auto &client = velmo::HttpClientService::instance();
        client.setPort(port);
        client.setRequestTimeoutMs(1000);
        // The fake kiosks speak plain HTTP as kiosks did before pairing; the
        // pairing tests ask for it again (requirePairing).
        client.setRequirePairing(false);
    }

    // A fake kiosk on `host` whose port speaks TLS only, with a certificate
    // of its own (kioskFingerprint()), answering the statistics; the
    // process-wide discovery and client use its port from now on. Null when
    // it cannot bind.
    Q_INVOKABLE QObject *startTlsFakeKiosk(const QString &host)
    {
        if (!m_certificates.isValid())
            return nullptr;
        if (m_tlsIdentity.isNull())
            m_tlsIdentity = velmo::KioskCertificate::loadOrCreate(m_certificates.path(),
                                                                  QStringLiteral("fake"));
        auto *kiosk = new velmo::test::FakeKioskHttp(this);
        kiosk->useTls(m_tlsIdentity.certificate(), m_tlsIdentity.key());
        if (!kiosk->listen(QHostAddress(host))) {
            delete kiosk;
            return nullptr;
        }
        kiosk->setAnswer("GET", "/api/statistics", 200, R"({"totalOrders": 0})");
        useKioskPort(kiosk->port());
        velmo::HttpClientService::instance().setRequirePairing(true);
        return kiosk;
    }
    // The SHA-256 of the TLS fake kiosks' certificate.
    Q_INVOKABLE QString kioskFingerprint() const { return m_tlsIdentity.sha256(); }
    // Whether the process-wide client sends guarded requests only when
    // paired (the device as it runs), and its pairing forgotten.
    Q_INVOKABLE void requirePairing(bool require)
    {
        velmo::HttpClientService::instance().setRequirePairing(require);
    }
    Q_INVOKABLE void forgetPairing() { velmo::HttpClientService::instance().forgetPairing(); }

    // The process-wide receipt service prints customer and test tickets on
    // host:port and kitchen tickets on kitchenHost:kitchenPort from its next
    // initialization on, which this starts (watch ReceiptService's
    // isInitialized). An empty host means no printer at all.
    Q_INVOKABLE void usePrinters(const QString &host, int port, const QString &kitchenHost = {},
                                 int kitchenPort = 0)
    {
        velmo::PrinterConfiguration configuration;
        if (!host.isEmpty())
            configuration.customerPrinter =
                velmo::DiscoveredPrinter{host, port, QStringLiteral("Test printer")};
        if (!kitchenHost.isEmpty())
            configuration.kitchenPrinter =
                velmo::DiscoveredPrinter{kitchenHost, kitchenPort, QStringLiteral("Test kitchen")};
        else
            configuration.kitchenPrinter = configuration.customerPrinter;
        auto &receipts = velmo::ReceiptService::instance();
        // Each test starts from its own printers: no printer kept from an
        // earlier one, no kitchen ticket of an earlier one waiting.
        receipts.discardKitchenTickets();
        if (host.isEmpty() && kitchenHost.isEmpty())
            receipts.forgetPrinters();
        receipts.setConfigurationSource(
            [configuration]() -> QCoro::Task<velmo::PrinterConfiguration> {
                co_return configuration;
            });
        m_printersReady = false;
        emit printersReadyChanged();
        [](velmo::ReceiptService *service, QPointer<TestSupport> self) -> QCoro::Task<void> {
            co_await service->initialize();
            if (self) {
                self->m_printersReady = true;
                emit self->printersReadyChanged();
            }
        }(&receipts, this);
    }

    // Delivers a code as a keyboard-emulating scanner would: the scanner
    // service's keyboard capture sees the characters within milliseconds of
    // each other, then Enter.
    Q_INVOKABLE bool scanWithScanner(const QString &code)
    {
        auto *capture = velmo::BarcodeService::instance().keyboardCapture();
        qint64 time = 1'000'000;
        bool completed = false;
        for (const QChar c : code)
            capture->keyPressed(0, QString(c), time += 5);
        completed = capture->keyPressed(Qt::Key_Return, QStringLiteral("\r"), time += 5);
        return completed;
    }

signals:
    void printersReadyChanged();

public:
    // Empties the catalogue, orders and promotions of the runner's database.
    Q_INVOKABLE void resetDatabase()
    {
        auto &db = velmo::DatabaseService::instance().database();
        for (const char *table :
             {"order_items", "orders", "product_group_options", "product_option_groups",
              "product_allergens", "products", "categories", "promotions", "audit_log"}) {
            try {
                db.exec(QStringLiteral("DELETE FROM ") + QLatin1String(table));
            } catch (const velmo::sql::DatabaseError &) {
                // audit_log exists only once the audit service has started
            }
        }
    }
    // A staff account of the runner's database with this password, in place
    // of one of the same user name; hashed at the lowest cost, so that
    // sign-in tests stay fast.
    Q_INVOKABLE void putAccount(const QString &username, const QString &role,
                                const QString &password, bool active = true)
    {
        auto &auth = velmo::AuthService::instance();
        auth.setHashLimits(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        auto &db = velmo::DatabaseService::instance().database();
        db.exec(QString::fromLatin1(velmo::schema::kCreateUsers));
        auto remove = db.prepare(QStringLiteral("DELETE FROM users WHERE username = ?"));
        remove.bind(1, username);
        remove.run();
        velmo::User user;
        user.id = QStringLiteral("test_") + username;
        user.username = username;
        user.email = username + QStringLiteral("@test.invalid");
        user.role = velmo::roleFromName(role).value();
        user.isActive = active;
        user.createdAt = QDateTime::currentDateTime();
        auth.createUser(user, password);
    }
    // The kiosk's maintenance PIN is `pin`, with no wrong PIN counted and no
    // lock; hashed at the lowest cost.
    Q_INVOKABLE void setMaintenancePin(const QString &pin)
    {
        auto &auth = velmo::AuthService::instance();
        auth.setHashLimits(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        auto &db = velmo::DatabaseService::instance().database();
        db.exec(QString::fromLatin1(velmo::schema::kCreateMaintenancePin));
        auto put = db.prepare(
            QStringLiteral("INSERT OR REPLACE INTO maintenance_pin (id, pin_hash, "
                           "failed_attempts, locked_until, changed_at) VALUES (1, ?, 0, 0, '')"));
        put.bind(1, auth._hashPassword(pin));
        put.run();
    }
    // Uses the pairing code up as a staff device pairing with it would;
    // true when the kiosk accepted it.
    Q_INVOKABLE bool usePairingCode(const QString &code)
    {
        return velmo::PairingCodes(velmo::DatabaseService::instance()).consume(code);
    }
    Q_INVOKABLE void signOut() { velmo::AuthService::instance().logout(); }
    // Signs in through the account service; true when it let the account in.
    Q_INVOKABLE bool signIn(const QString &username, const QString &password)
    {
        return velmo::AuthService::instance().login(username, password).has_value();
    }
    // A value of the settings store; undefined when the key is not set.
    Q_INVOKABLE QVariant setting(const QString &key) const
    {
        return velmo::SettingsStore::instance().value(key);
    }
    // The process clock stands at `time` until moved or given back.
    Q_INVOKABLE void useManualClock(const QDateTime &time)
    {
        if (!m_clock)
            m_clock = std::make_unique<velmo::ManualClock>(time);
        m_clock->set(time);
        velmo::Clock::setInstance(m_clock.get());
    }
    Q_INVOKABLE void useSystemClock() { velmo::Clock::setInstance(nullptr); }
    // A path in the runner's own data folder (files tests write).
    Q_INVOKABLE QString dataFilePath(const QString &name) const
    {
        return QDir(qEnvironmentVariable("VELMO_DATA_DIR")).filePath(name);
    }
    // A file's bytes as UTF-8 text; empty when it cannot be read.
    Q_INVOKABLE QString readTextFile(const QString &path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    Q_INVOKABLE bool fileExists(const QString &path) const { return QFile::exists(path); }
    Q_INVOKABLE void removeFile(const QString &path) { QFile::remove(path); }
    Q_INVOKABLE QString signedInUser() const
    {
        const auto user = velmo::AuthService::instance().currentUser();
        return user ? user->username : QString();
    }

    // A real kiosk server on `host`, a free port and a database of its own;
    // null when it cannot bind. The process-wide client uses its port from
    // now on (useKioskPort); its address is the caller's to set.
    Q_INVOKABLE QObject *startRealKiosk(const QString &host)
    {
        auto *kiosk = new RealKiosk(this);
        if (!kiosk->start(host)) {
            delete kiosk;
            return nullptr;
        }
        useKioskPort(kiosk->port());
        return kiosk;
    }
    Q_INVOKABLE void stopRealKiosk(QObject *kiosk) { delete kiosk; }
    // A request to a real kiosk's API as a paired admin station sends it:
    // {status, body}; body as JSON text (empty for none).
    Q_INVOKABLE QVariantMap kioskApi(QObject *kiosk, const QString &method, const QString &path,
                                     const QString &body = {})
    {
        auto *real = qobject_cast<RealKiosk *>(kiosk);
        if (!real)
            return {};
        return real->request(method, path, body.toUtf8());
    }
    // One statement with bound parameters on a real kiosk's database (the
    // runner's own database without one); returns its rows.
    Q_INVOKABLE QVariantList kioskSql(QObject *kiosk, const QString &statement,
                                      const QVariantList &params = {})
    {
        auto *real = qobject_cast<RealKiosk *>(kiosk);
        auto &database = real ? real->database() : velmo::DatabaseService::instance();
        auto query = database.database().prepare(statement);
        query.bindAll(params);
        QVariantList rows;
        while (query.step())
            rows << query.row();
        return rows;
    }
    // A small picture written in `format` ("PNG", "JPEG") into the runner's
    // data folder under `name`; its path, empty when it could not be written.
    Q_INVOKABLE QString writePicture(const QString &name, const QString &format,
                                     const QColor &colour)
    {
        QImage image(24, 16, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = dataFilePath(name);
        return image.save(path, format.toLatin1().constData()) ? path : QString();
    }

    // Stores a product of its JSON form (Product::fromJson: groups and
    // allergens included) in the runner's database, in place of one of the
    // same id, with its category when there is none; false when the record
    // cannot be read.
    Q_INVOKABLE bool putProduct(const QVariantMap &record)
    {
        auto &database = velmo::DatabaseService::instance();
        try {
            const velmo::Product product =
                velmo::Product::fromJson(QJsonObject::fromVariantMap(record));
            if (!database.getCategory(product.categoryId))
                database.saveCategory(product.categoryId, product.categoryId, product.categoryId,
                                      product.categoryId, 0);
            database.saveProduct(product);
            return true;
        } catch (const std::exception &error) {
            qWarning() << "Product not stored:" << error.what();
            return false;
        }
    }

    // Runs one statement with bound parameters; returns its rows.
    Q_INVOKABLE QVariantList sql(const QString &statement, const QVariantList &params = {})
    {
        auto query = velmo::DatabaseService::instance().database().prepare(statement);
        query.bindAll(params);
        QVariantList rows;
        while (query.step())
            rows << query.row();
        return rows;
    }

private:
    bool m_printersReady = true;
    QTemporaryDir m_certificates;
    velmo::KioskCertificate m_tlsIdentity;
    velmo::FixedNetworkInterfaces m_interfaces;
    bool m_interfacesSet = false;
    std::unique_ptr<velmo::ManualClock> m_clock;

public:
    ~TestSupport() override
    {
        if (m_clock)
            velmo::Clock::setInstance(nullptr);
        if (m_interfacesSet)
            velmo::NetworkInterfaces::setInstance(nullptr);
    }
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        qputenv("VELMO_DATA_DIR", m_dataDir.path().toUtf8());
        qputenv("VELMO_SCAN_SUBNETS", "127.0.0");
        // The hardware settings screen's printer addresses, on loopback.
        if (!qEnvironmentVariableIsSet("VELMO_PRINTER_PROBE_ADDRESSES"))
            qputenv("VELMO_PRINTER_PROBE_ADDRESSES", "127.0.0.200,127.0.0.100");
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        // As the program's engine: the kiosk's pictures over the pinned link.
        engine->setNetworkAccessManagerFactory(&m_networkFactory);
        qmlRegisterSingletonInstance("TestSupport", 1, 0, "TestSupport", new TestSupport(engine));
    }

private:
    QTemporaryDir m_dataDir;
    velmo::KioskNetworkFactory m_networkFactory;
};

QUICK_TEST_MAIN_WITH_SETUP(velmo, Setup)
#include "tst_qml.moc"
