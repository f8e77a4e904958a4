// The kiosk's TLS identity and its TLS port: the key and certificate made
// in a data directory and read again, and (further down) the kiosk's server
// in-process on 127.0.0.1 and a port of its own, answering TLS, plain HTTP
// and the discovery line on that one port.

#include "platform/settings_store.h"
#include "services/database/database_service.h"
#include "services/network/kiosk_certificate.h"
#include "services/network/kiosk_server.h"
#include "support/orders.h"
#include "support/paired_client.h"
#include "support/raw_http_client.h"
#include "support/tls_client.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <memory>
#include <optional>

using namespace velmo;

namespace {

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using test::HttpAnswer;

// A client of the port in the clear, or over TLS pinned to `pinned`.
struct RawClient : test::RawHttpClient
{
    explicit RawClient(bool tls, const QSslCertificate &pinned = QSslCertificate())
        : RawHttpClient(tls ? pinned : QSslCertificate())
    {
    }
};

QByteArray request(const QByteArray &method, const QByteArray &path,
                   const QByteArray &extraHeaders = {}, const QByteArray &body = {})
{
    QByteArray bytes = method + ' ' + path + " HTTP/1.1\r\nHost: kiosk\r\n";
    if (!body.isEmpty() || method == "POST")
        bytes +=
            "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
            "\r\n";
    return bytes + extraHeaders + "\r\n" + body;
}

QStringList categoryIds(const QByteArray &body)
{
    QStringList ids;
    for (const QJsonValue &category : QJsonDocument::fromJson(body).array())
        ids.append(category[QStringLiteral("id")].toString());
    return ids;
}

// The kiosk's server on a database of its own in a temporary directory.
struct Kiosk
{
    Kiosk(const QString &directory) : database(QDir(directory).filePath(QStringLiteral("velmo.db")))
    {
        database.saveCategory("cat_burgers", "Burgers", "Burgers", "برغر", 1);
        server = std::make_unique<KioskServer>(database);
        server->setDeviceId(QStringLiteral("kiosk-entrance"));
        server->setPicturesDirectory(QDir(directory).filePath(QStringLiteral("pictures")));
    }
    bool start()
    {
        return server->startServer(QHostAddress::LocalHost, 0) && server->serverPort() != 0;
    }
    quint16 port() const { return server->serverPort(); }
    QSslCertificate certificate() const { return server->certificate().certificate(); }

    DatabaseService database;
    std::unique_ptr<KioskServer> server;
};

} // namespace

class TestKioskTls : public QObject
{
    Q_OBJECT

private slots:
    void certificateIsMadeOnceAndKept();
    void certificateIsAnEcKeyValidThisCentury();
    void keyFileIsOwnerOnly();
    void damagedPairIsMadeAgain_data();
    void damagedPairIsMadeAgain();
    void fingerprintIsSha256OfDer();

    void init();
    void cleanup();
    void onePortServesTlsPlainAndDiscovery();
    void aPinnedClientMeetsOnlyTheHostNameError();
    void certificateKeptAcrossRestarts();
    void anotherPinFailsTheHandshake();
    void connectionRulesHoldOverTls_data();
    void connectionRulesHoldOverTls();
    void stalledHandshakeClosedByTheHeadDeadline_data();
    void stalledHandshakeClosedByTheHeadDeadline();
    void perPeerCapCountsTlsConnections();
    void requestsKnowWhetherTheyCameOverTls();
    void heldChangeRequestsOverTls();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestKioskTls::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    SettingsStore::instance().reopen(m_dir->filePath(QStringLiteral("settings.ini")));
}

void TestKioskTls::cleanup()
{
    SettingsStore::instance().reopen();
    m_dir.reset();
}

void TestKioskTls::certificateIsMadeOnceAndKept()
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    const KioskCertificate first = KioskCertificate::loadOrCreate(data, QStringLiteral("borne-1"));
    QVERIFY(!first.isNull());
    QVERIFY(QFile::exists(KioskCertificate::keyPath(data)));
    QVERIFY(QFile::exists(KioskCertificate::certificatePath(data)));
    const QByteArray keyBytes = readBytes(KioskCertificate::keyPath(data));

    // Read again, not made again: same certificate, same key, same files.
    const KioskCertificate again = KioskCertificate::loadOrCreate(data, QStringLiteral("other"));
    QCOMPARE(again.sha256(), first.sha256());
    QCOMPARE(again.certificate(), first.certificate());
    QCOMPARE(again.key().toDer(), first.key().toDer());
    QCOMPARE(readBytes(KioskCertificate::keyPath(data)), keyBytes);

    // Another directory is another identity.
    const KioskCertificate elsewhere = KioskCertificate::loadOrCreate(
        dir.filePath(QStringLiteral("b")), QStringLiteral("borne-1"));
    QVERIFY(elsewhere.sha256() != first.sha256());
    QVERIFY(elsewhere.certificate().serialNumber() != first.certificate().serialNumber());
}

void TestKioskTls::certificateIsAnEcKeyValidThisCentury()
{
    QTemporaryDir dir;
    const KioskCertificate made = KioskCertificate::loadOrCreate(dir.path(), QStringLiteral("k1"));
    const QSslCertificate certificate = made.certificate();
    QCOMPARE(certificate.subjectInfo(QSslCertificate::CommonName),
             QStringList{QStringLiteral("Velmo kiosk k1")});
    QVERIFY(certificate.isSelfSigned());
    QCOMPARE(certificate.effectiveDate(), QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC));
    QCOMPARE(certificate.expiryDate(), QDateTime(QDate(2099, 12, 31), QTime(23, 59, 59), Qt::UTC));
    QCOMPARE(certificate.publicKey().algorithm(), QSsl::Ec);
    QCOMPARE(certificate.publicKey().length(), 256);
    QCOMPARE(made.key().algorithm(), QSsl::Ec);
    QCOMPARE(made.key().type(), QSsl::PrivateKey);
    QVERIFY(!QSslCertificate(readBytes(KioskCertificate::certificatePath(dir.path()))).isNull());
}

void TestKioskTls::keyFileIsOwnerOnly()
{
    QTemporaryDir dir;
    KioskCertificate::loadOrCreate(dir.path(), QStringLiteral("k1"));
    const QString key = KioskCertificate::keyPath(dir.path());
    QCOMPARE(QFile::permissions(key) & ~(QFile::ExeOwner | QFile::ExeUser),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    // A key loosened by hand is made owner-only again when read.
    QVERIFY(QFile::setPermissions(key, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                           QFile::ReadOther));
    KioskCertificate::loadOrCreate(dir.path(), QStringLiteral("k1"));
    QCOMPARE(QFile::permissions(key) &
                 (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
}

void TestKioskTls::damagedPairIsMadeAgain_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("key missing") << QStringLiteral("key missing");
    QTest::newRow("certificate missing") << QStringLiteral("certificate missing");
    QTest::newRow("key cut short") << QStringLiteral("key cut short");
    QTest::newRow("certificate cut short") << QStringLiteral("certificate cut short");
    QTest::newRow("certificate of another key") << QStringLiteral("other certificate");
    QTest::newRow("empty key") << QStringLiteral("empty key");
}

void TestKioskTls::damagedPairIsMadeAgain()
{
    QFETCH(QString, damage);
    QTemporaryDir dir;
    const QString data = dir.path();
    const QString keyFile = KioskCertificate::keyPath(data);
    const QString certificateFile = KioskCertificate::certificatePath(data);
    const KioskCertificate first = KioskCertificate::loadOrCreate(data, QStringLiteral("k1"));

    if (damage == QLatin1String("key missing")) {
        QVERIFY(QFile::remove(keyFile));
    } else if (damage == QLatin1String("certificate missing")) {
        QVERIFY(QFile::remove(certificateFile));
    } else if (damage == QLatin1String("key cut short")) {
        writeBytes(keyFile, readBytes(keyFile).left(60));
    } else if (damage == QLatin1String("certificate cut short")) {
        writeBytes(certificateFile, readBytes(certificateFile).left(200));
    } else if (damage == QLatin1String("other certificate")) {
        QTemporaryDir other;
        KioskCertificate::loadOrCreate(other.path(), QStringLiteral("k2"));
        writeBytes(certificateFile, readBytes(KioskCertificate::certificatePath(other.path())));
    } else if (damage == QLatin1String("empty key")) {
        writeBytes(keyFile, {});
    }

    const KioskCertificate again = KioskCertificate::loadOrCreate(data, QStringLiteral("k1"));
    QVERIFY(!again.isNull());
    QVERIFY(again.sha256() != first.sha256());
    // The files hold the new pair, the key owner-only, and it is read as
    // it is from then on.
    QCOMPARE(test::kioskCertificate(data), again.certificate());
    QCOMPARE(QFile::permissions(keyFile) & (QFile::ReadGroup | QFile::ReadOther),
             QFile::Permissions());
    QCOMPARE(KioskCertificate::loadOrCreate(data, QStringLiteral("k1")).sha256(), again.sha256());
    // No file is left beside the pair.
    QCOMPARE(QDir(data).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void TestKioskTls::fingerprintIsSha256OfDer()
{
    QTemporaryDir dir;
    const KioskCertificate made = KioskCertificate::loadOrCreate(dir.path(), QStringLiteral("k1"));
    const QString fingerprint = made.sha256();
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(fingerprint).hasMatch(),
             qPrintable(fingerprint));
    QCOMPARE(fingerprint, QString::fromLatin1(QCryptographicHash::hash(made.certificate().toDer(),
                                                                       QCryptographicHash::Sha256)
                                                  .toHex()));
    QCOMPARE(KioskCertificate::fingerprint(made.certificate()), fingerprint);
    QCOMPARE(KioskCertificate::fingerprint(QSslCertificate()), QString());
}

// One port, three kinds of client: a TLS client pinned to the kiosk's
// certificate reads the public categories over https, a plain one over
// http, and the discovery line gets its answer.
void TestKioskTls::onePortServesTlsPlainAndDiscovery()
{
    Kiosk kiosk(m_dir->path());
    QVERIFY(kiosk.start());
    const QSslCertificate pinned = test::kioskCertificate(m_dir->path());
    QVERIFY(!pinned.isNull());
    QCOMPARE(kiosk.server->certificateSha256(), KioskCertificate::fingerprint(pinned));

    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> secure(test::pinnedGet(
        manager, QHostAddress::LocalHost, kiosk.port(), QStringLiteral("/api/categories"), pinned));
    QTRY_VERIFY_WITH_TIMEOUT(secure->isFinished(), 10000);
    QCOMPARE(secure->error(), QNetworkReply::NoError);
    QCOMPARE(secure->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(categoryIds(secure->readAll()), QStringList{QStringLiteral("cat_burgers")});
    QCOMPARE(secure->sslConfiguration().peerCertificate(), pinned);
    QVERIFY(secure->sslConfiguration().sessionProtocol() == QSsl::TlsV1_2 ||
            secure->sslConfiguration().sessionProtocol() == QSsl::TlsV1_3);

    QUrl plainUrl(QStringLiteral("http://127.0.0.1/api/categories"));
    plainUrl.setPort(kiosk.port());
    std::unique_ptr<QNetworkReply> plain(manager.get(QNetworkRequest(plainUrl)));
    QTRY_VERIFY_WITH_TIMEOUT(plain->isFinished(), 10000);
    QCOMPARE(plain->error(), QNetworkReply::NoError);
    QCOMPARE(categoryIds(plain->readAll()), QStringList{QStringLiteral("cat_burgers")});

    RawClient discovery(false);
    QVERIFY(discovery.connectTo(kiosk.port()));
    discovery.send("VELMO_APP_DISCOVERY\n");
    QVERIFY(discovery.waitClosed());
    QCOMPARE(discovery.received(), QByteArray("VELMO_APP:KIOSK:kiosk-entrance\n"));
}

// What the test client's pinning relies on: a client that trusts the
// kiosk's certificate alone meets HostNameMismatch for it, and nothing else.
void TestKioskTls::aPinnedClientMeetsOnlyTheHostNameError()
{
    Kiosk kiosk(m_dir->path());
    QVERIFY(kiosk.start());
    const QSslCertificate pinned = kiosk.certificate();

    QSslSocket socket;
    socket.setSslConfiguration(test::pinnedConfiguration(pinned));
    QList<QSslError> seen;
    QObject::connect(&socket, &QSslSocket::sslErrors, [&](const QList<QSslError> &errors) {
        seen = errors;
        socket.ignoreSslErrors(test::pinnedErrors(pinned));
    });
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), kiosk.port());
    QTRY_VERIFY_WITH_TIMEOUT(socket.isEncrypted(), 10000);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.first().error(), QSslError::HostNameMismatch);
    QCOMPARE(seen.first().certificate(), pinned);
}

// The pair is made at the first start and read again at the next one: the
// fingerprint devices were paired with stays, and a client pinned before
// the restart is served after it.
void TestKioskTls::certificateKeptAcrossRestarts()
{
    QString before;
    QSslCertificate pinned;
    {
        Kiosk kiosk(m_dir->path());
        QCOMPARE(kiosk.server->certificateSha256(), QString());
        QVERIFY(kiosk.start());
        before = kiosk.server->certificateSha256();
        pinned = test::kioskCertificate(m_dir->path());
    }
    QVERIFY(QFile::exists(m_dir->filePath(QStringLiteral("kiosk_tls_key.pem"))));
    QCOMPARE(QFile::permissions(m_dir->filePath(QStringLiteral("kiosk_tls_key.pem"))) &
                 (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());

    Kiosk restarted(m_dir->path());
    QVERIFY(restarted.start());
    QCOMPARE(restarted.server->certificateSha256(), before);
    RawClient client(true, pinned);
    QVERIFY(client.connectTo(restarted.port()));
    client.send(request("GET", "/api/categories"));
    const auto answer = client.answer();
    QVERIFY(answer);
    QCOMPARE(answer->status, 200);
}

// A client pinned to another certificate refuses the kiosk's in the
// handshake: nothing is sent, no route runs, and the kiosk says nothing
// above its debug log.
void TestKioskTls::anotherPinFailsTheHandshake()
{
    Kiosk kiosk(m_dir->path());
    QVERIFY(kiosk.start());
    std::atomic<int> requests = 0;
    kiosk.server->setRouteHook([&](const ApiRequest &) { ++requests; });
    QTemporaryDir elsewhere;
    const QSslCertificate other =
        KioskCertificate::loadOrCreate(elsewhere.path(), QStringLiteral("other")).certificate();

    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(test::pinnedGet(
        manager, QHostAddress::LocalHost, kiosk.port(), QStringLiteral("/api/categories"), other));
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
    QCOMPARE(reply->error(), QNetworkReply::SslHandshakeFailedError);

    RawClient socket(true, other);
    QSignalSpy errors(&socket.socket(), &QAbstractSocket::errorOccurred);
    QList<QSslError::SslError> seen;
    QObject::connect(static_cast<QSslSocket *>(&socket.socket()), &QSslSocket::sslErrors,
                     [&](const QList<QSslError> &sslErrors) {
                         for (const QSslError &error : sslErrors)
                             seen.append(error.error());
                     });
    QVERIFY(!socket.connectTo(kiosk.port()));
    QVERIFY(!errors.isEmpty());
    QVERIFY(socket.waitClosed());
    // The kiosk's certificate is a stranger to this client: it is not
    // signed by the one pinned, which nothing ignores.
    QVERIFY2(seen.contains(QSslError::SelfSignedCertificate),
             qPrintable(QString::number(seen.size())));

    // The kiosk is none the worse: the right pin is served at once.
    RawClient pinned(true, kiosk.certificate());
    QVERIFY(pinned.connectTo(kiosk.port()));
    pinned.send(request("GET", "/api/categories"));
    QVERIFY(pinned.answer());
    QCOMPARE(requests.load(), 1);
}

// The rules of a connection are the same in the clear and over TLS, where
// they apply to the decrypted bytes: requests one after another on one
// connection, "Connection: close" honoured, a body over the limit answered
// 413 before it is read, a head without end closed.
void TestKioskTls::connectionRulesHoldOverTls_data()
{
    QTest::addColumn<bool>("tls");
    QTest::newRow("plain") << false;
    QTest::newRow("tls") << true;
}

void TestKioskTls::connectionRulesHoldOverTls()
{
    QFETCH(bool, tls);
    Kiosk kiosk(m_dir->path());
    QVERIFY(kiosk.start());
    const QSslCertificate pinned = kiosk.certificate();

    RawClient kept(tls, pinned);
    QVERIFY(kept.connectTo(kiosk.port()));
    for (int i = 0; i < 2; ++i) {
        kept.send(request("GET", "/api/categories"));
        const auto answer = kept.answer();
        QVERIFY(answer);
        QCOMPARE(answer->status, 200);
        QCOMPARE(categoryIds(answer->body), QStringList{QStringLiteral("cat_burgers")});
    }
    QVERIFY(kept.socket().state() == QAbstractSocket::ConnectedState);

    RawClient closing(tls, pinned);
    QVERIFY(closing.connectTo(kiosk.port()));
    closing.send(request("GET", "/api/categories", "Connection: close\r\n"));
    const auto last = closing.answer();
    QVERIFY(last);
    QCOMPARE(last->status, 200);
    QVERIFY(closing.waitClosed());

    RawClient large(tls, pinned);
    QVERIFY(large.connectTo(kiosk.port()));
    large.send("POST /api/orders HTTP/1.1\r\nHost: kiosk\r\nContent-Type: application/json\r\n"
               "Content-Length: " +
               QByteArray::number(KioskServer::kMaxBodyBytes + 1) + "\r\n\r\n{");
    const auto refused = large.answer();
    QVERIFY(refused);
    QCOMPARE(refused->status, 413);
    QVERIFY(large.waitClosed());

    RawClient endless(tls, pinned);
    QVERIFY(endless.connectTo(kiosk.port()));
    endless.send("GET /api/categories HTTP/1.1\r\nX-Long: " + QByteArray(70 * 1024, 'a'));
    QVERIFY(endless.waitClosed());
    QVERIFY(endless.received().isEmpty());
}

// A TLS client that starts a handshake and stalls, or ends it and sends no
// request, holds the connection no longer than a plain one: the head
// deadline closes it (the idle time-out, far longer here, never does).
void TestKioskTls::stalledHandshakeClosedByTheHeadDeadline_data()
{
    QTest::addColumn<QString>("stall");
    QTest::newRow("inside the handshake") << QStringLiteral("handshake");
    QTest::newRow("after the handshake") << QStringLiteral("request");
}

void TestKioskTls::stalledHandshakeClosedByTheHeadDeadline()
{
    QFETCH(QString, stall);
    Kiosk kiosk(m_dir->path());
    kiosk.server->setHeadTimeoutMs(700);
    kiosk.server->setIdleTimeoutMs(60000);
    QVERIFY(kiosk.start());

    QElapsedTimer since;
    std::unique_ptr<RawClient> client;
    if (stall == QLatin1String("handshake")) {
        // The first bytes of a TLS record holding a ClientHello, and no more.
        client = std::make_unique<RawClient>(false);
        QVERIFY(client->connectTo(kiosk.port()));
        since.start();
        client->send(QByteArray::fromHex("160301020001"));
    } else {
        client = std::make_unique<RawClient>(true, kiosk.certificate());
        since.start();
        QVERIFY(client->connectTo(kiosk.port()));
    }
    QVERIFY(client->waitClosed(5000));
    QVERIFY2(since.elapsed() >= 600, qPrintable(QString::number(since.elapsed())));
    QVERIFY(client->received().isEmpty());

    // One in time on a fresh connection is answered.
    RawClient timely(true, kiosk.certificate());
    QVERIFY(timely.connectTo(kiosk.port()));
    timely.send(request("GET", "/api/categories"));
    QVERIFY(timely.answer());
}

// TLS connections count in the caps like plain ones, from their accept: a
// peer holding its share with TLS connections finds no room for another
// (TLS or plain), while another peer is served, and a TLS connection that
// ends makes room.
void TestKioskTls::perPeerCapCountsTlsConnections()
{
    Kiosk kiosk(m_dir->path());
    kiosk.server->setMaxConnectionsPerPeer(2);
    QVERIFY(kiosk.start());
    const QSslCertificate pinned = kiosk.certificate();
    const QHostAddress first(QStringLiteral("127.0.0.1"));
    const QHostAddress second(QStringLiteral("127.0.0.2"));
    if (!QTcpSocket().bind(second, 0))
        QSKIP("127.0.0.2 cannot be bound here");

    auto held = std::make_unique<RawClient>(true, pinned);
    QVERIFY(held->connectTo(kiosk.port(), first));
    RawClient another(true, pinned);
    QVERIFY(another.connectTo(kiosk.port(), first));

    RawClient plainBeyond(false);
    QVERIFY(plainBeyond.connectTo(kiosk.port(), first));
    QVERIFY(plainBeyond.waitClosed(3000));
    QVERIFY(plainBeyond.received().isEmpty());
    RawClient tlsBeyond(true, pinned);
    QVERIFY(!tlsBeyond.connectTo(kiosk.port(), first));

    RawClient otherPeer(false);
    QVERIFY(otherPeer.connectTo(kiosk.port(), second));
    otherPeer.send(request("GET", "/api/categories"));
    QVERIFY(otherPeer.answer());

    held.reset();
    std::optional<HttpAnswer> served;
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 RawClient again(true, pinned);
                                 if (!again.connectTo(kiosk.port(), first))
                                     return false;
                                 again.send(request("GET", "/api/categories"));
                                 served = again.answer(1000);
                                 return served.has_value();
                             }()),
                             10000);
    QCOMPARE(served->status, 200);
}

// A route sees whether its request came over TLS: the HTTP server is given
// the TLS connection's own QSslSocket, and a plain QTcpSocket for the
// others, the discovery line's neighbours on the port.
void TestKioskTls::requestsKnowWhetherTheyCameOverTls()
{
    Kiosk kiosk(m_dir->path());
    QVERIFY(kiosk.start());
    QMutex mutex;
    QList<bool> secure;
    kiosk.server->setRouteHook([&](const ApiRequest &request) {
        QMutexLocker lock(&mutex);
        secure.append(request.isSecure());
    });

    for (const bool tls : {true, false, true}) {
        RawClient client(tls, kiosk.certificate());
        QVERIFY(client.connectTo(kiosk.port()));
        client.send(request("GET", "/api/categories"));
        const auto answer = client.answer();
        QVERIFY(answer);
        QCOMPARE(answer->status, 200);
    }
    QMutexLocker lock(&mutex);
    QCOMPARE(secure, (QList<bool>{true, false, true}));
}

// A change request held over TLS is held as in the clear: the idle
// time-out (shorter than the hold here) does not close it, and it is
// answered with the new version once an order changes.
void TestKioskTls::heldChangeRequestsOverTls()
{
    Kiosk kiosk(m_dir->path());
    kiosk.server->setIdleTimeoutMs(300);
    kiosk.server->setMaxHoldMs(5000);
    QVERIFY(kiosk.start());
    const test::PairedClient kitchen = test::pairDirectly(*kiosk.server, DeviceRole::kitchen);

    RawClient watcher(true, kiosk.certificate());
    QVERIFY(watcher.connectTo(kiosk.port()));
    const QString before = kiosk.server->ordersVersion();
    watcher.send(request("GET", "/api/orders/changes?since=" + before.toUtf8() + "&wait=30",
                         "Authorization: Bearer " + kitchen.token.toUtf8() + "\r\n"));
    QTRY_COMPARE(kiosk.server->heldRequestCount(), 1);
    // Three idle time-outs go by: still held, still open.
    QTest::qWait(900);
    QCOMPARE(kiosk.server->heldRequestCount(), 1);
    QVERIFY(watcher.socket().state() == QAbstractSocket::ConnectedState);

    kiosk.database.storeOrder(test::kioskOrder(
        QStringLiteral("order_tls"),
        {test::orderLine(QStringLiteral("prod_b1"), QStringLiteral("Burger"), 6.5, 1)},
        QDateTime::currentDateTime()));
    const auto answer = watcher.answer();
    QVERIFY(answer);
    QCOMPARE(answer->status, 200);
    QVERIFY(QJsonDocument::fromJson(answer->body)[QStringLiteral("version")].toString() != before);
}

QTEST_GUILESS_MAIN(TestKioskTls)
#include "tst_kiosk_tls.moc"
