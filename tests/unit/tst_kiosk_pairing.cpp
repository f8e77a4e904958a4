// A staff device's pairing with its kiosk: the pairing file (owner-only,
// replaced whole, forgotten), the client's pinned TLS link against a TLS
// kiosk on loopback (the token sent, another certificate refused with
// nothing sent, guarded routes not sent without a pairing, a kiosk that no
// longer knows the device), and the pairing itself with each of its
// outcomes.

#include "fakes/fake_kiosk_http.h"
#include "models/iso_time.h"
#include "services/network/http_client_service.h"
#include "services/network/kiosk_certificate.h"
#include "services/network/kiosk_link.h"
#include "services/network/kiosk_pairing.h"
#include "services/network/kiosk_tls.h"
#include "services/network/network_detection_service.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <qcoro/qcorotask.h>
#include <sys/stat.h>

using namespace velmo;
using velmo::test::FakeKioskHttp;
using Outcome = PairingResult::Outcome;

// Lets the outcome be stored in a QVariant, as the test data columns need. The macro has to stand
// at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(PairingResult::Outcome)

namespace {

// Only the token and the fingerprint matter to the link, so these are the parameters. The other
// fields are fixed, which lets a test compare what was read back with what was saved.
KioskPairing samplePairing(const QString &token, const QString &fingerprint)
{
    KioskPairing pairing;
    pairing.token = token;
    pairing.deviceId = QStringLiteral("device_4b1e");
    pairing.certificateSha256 = fingerprint;
    pairing.role = QStringLiteral("kitchen");
    pairing.name = QStringLiteral("Cuisine 1");
    pairing.pairedAt = QDateTime(QDate(2027, 1, 2), QTime(11, 30));
    return pairing;
}

int modeOf(const QString &path)
{
    struct stat status
    {
    };
    // A file that cannot be examined gives -1, which equals no file mode, so a missing file fails
    // the comparison with 0600 instead of passing unnoticed.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    // st_mode also holds the file type. The mask keeps the permission and special bits: a regular
    // file with 0100600 gives 0600.
    return int(status.st_mode & 07777);
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// The two certificates are shared by all the tests, while each test that needs a pairing file has
// a temporary directory of its own. The helpers stay outside the slots section so that Qt Test
// does not run them as tests.
class TestKioskPairing : public QObject
{
    Q_OBJECT

private:
    // Holds the certificate files for as long as the test object lives. m_kiosk is the identity
    // most tests pin, m_other the one found where it does not belong.
    QTemporaryDir m_certificates;
    KioskCertificate m_kiosk;
    KioskCertificate m_other;

    // A TLS kiosk on loopback with `identity`, answering 200 to the order
    // list and categories.
    std::unique_ptr<FakeKioskHttp> tlsKiosk(const KioskCertificate &identity, quint16 port = 0)
    {
        // With port 0 the system picks a free port; a given port lets a second kiosk take the
        // place of one just closed. TLS is set up before listening, so no connection can meet the
        // kiosk without it.
        auto kiosk = std::make_unique<FakeKioskHttp>();
        kiosk->useTls(identity.certificate(), identity.key());
        // The check macros return without a value and cannot be used in a function that returns
        // one. A failure is therefore handed back as null, and the callers check the pointer.
        if (!kiosk->listen(QHostAddress(QStringLiteral("127.0.0.1")), port))
            return nullptr;
        kiosk->setAnswer("GET", "/api/orders", 200, "[]");
        kiosk->setAnswer("GET", "/api/categories", 200, "[]");
        return kiosk;
    }

    // A client of its own whose pairing file lives in `directory`, pointed
    // at `port` on loopback, nothing guarded sent without a pairing.
    static std::unique_ptr<HttpClientService> client(const QString &directory, quint16 port)
    {
        // The directory is the test's own, so a pairing saved there beforehand is the one this
        // client uses, and an empty directory gives an unpaired client. Each test passes the port
        // of the fake kiosk it wants to reach.
        auto made = std::make_unique<HttpClientService>();
        made->setPairingDirectory(directory);
        made->setRequirePairing(true);
        made->setPort(port);
        made->setKioskIp(QStringLiteral("127.0.0.1"));
        // A host that does not answer ends the request after three seconds instead of holding up
        // the test.
        made->setRequestTimeoutMs(3000);
        return made;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_certificates.isValid());
        // Made once for the whole run. Both calls pass the same second argument and differ in the
        // directory alone, so each creates an identity of its own.
        m_kiosk = KioskCertificate::loadOrCreate(m_certificates.filePath(QStringLiteral("kiosk")),
                                                 QStringLiteral("kiosk"));
        m_other = KioskCertificate::loadOrCreate(m_certificates.filePath(QStringLiteral("other")),
                                                 QStringLiteral("kiosk"));
        QVERIFY(!m_kiosk.isNull() && !m_other.isNull());
        // Every refusal tested below rests on this: with equal fingerprints the other kiosk would
        // count as the pinned one.
        QVERIFY(m_kiosk.sha256() != m_other.sha256());
    }

    // ---- The pairing file ------------------------------------------------------

    void storeKeepsThePairingOwnerOnly()
    {
        QTemporaryDir dir;
        const KioskPairingStore store(dir.path());
        // Before anything is saved, load() gives an empty optional and not a pairing with blank
        // fields.
        QVERIFY(!store.load());
        const KioskPairing pairing = samplePairing(QStringLiteral("tok_A"), m_kiosk.sha256());
        store.save(pairing);
        QCOMPARE(store.filePath(), dir.filePath(QStringLiteral("kiosk_pairing.json")));
        QCOMPARE(modeOf(store.filePath()), 0600);

        const std::optional<KioskPairing> read = store.load();
        QVERIFY(read);
        QCOMPARE(read->token, pairing.token);
        QCOMPARE(read->deviceId, pairing.deviceId);
        QCOMPARE(read->certificateSha256, pairing.certificateSha256);
        QCOMPARE(read->role, pairing.role);
        QCOMPARE(read->name, pairing.name);
        QCOMPARE(read->pairedAt, pairing.pairedAt);
        // The contract's keys, nothing else.
        QFile file(store.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Keys are sorted on both sides, so the comparison covers which keys exist and not how
        // they are ordered in the file. A new field in the pairing must be added to this list.
        QStringList keys = QJsonDocument::fromJson(file.readAll()).object().keys();
        keys.sort();
        QCOMPARE(keys, QStringList(
                           {"certificateSha256", "deviceId", "name", "pairedAt", "role", "token"}));
    }

    // A new pairing replaces the file whole: a reader that opened the old
    // one reads the old pairing entire, the new file is owner-only even
    // where the old one was not, and nothing is left beside it.
    void storeReplacesTheFileWhole()
    {
        QTemporaryDir dir;
        const KioskPairingStore store(dir.path());
        store.save(samplePairing(QStringLiteral("tok_old"), m_kiosk.sha256()));
        // This widens the old file to 0644, readable by everyone. If the new file took over the
        // mode of the old one, the check for 0600 below would fail.
        QVERIFY(QFile::setPermissions(store.filePath(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ReadGroup | QFileDevice::ReadOther));
        // Opened before the second save and read after it. On a POSIX system an open file keeps
        // its content when another file is renamed over its path; a rewrite in place would show
        // this reader the new token or a part of it.
        QFile reader(store.filePath());
        QVERIFY(reader.open(QIODevice::ReadOnly));

        store.save(samplePairing(QStringLiteral("tok_new"), m_other.sha256()));
        const QJsonObject old = QJsonDocument::fromJson(reader.readAll()).object();
        QCOMPARE(old.value("token").toString(), QStringLiteral("tok_old"));
        QCOMPARE(old.value("certificateSha256").toString(), m_kiosk.sha256());
        QCOMPARE(store.load()->token, QStringLiteral("tok_new"));
        QCOMPARE(modeOf(store.filePath()), 0600);
        // Hidden files are listed too, so a temporary file with a leading dot left in the
        // directory would also be found.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("kiosk_pairing.json")});
    }

    void storeForgets()
    {
        QTemporaryDir dir;
        const KioskPairingStore store(dir.path());
        // Forgetting when there is no file counts as success, so callers need not check first.
        // After a real pairing the file itself is gone, not just emptied.
        QVERIFY(store.forget());
        store.save(samplePairing(QStringLiteral("tok_A"), m_kiosk.sha256()));
        QVERIFY(store.forget());
        QVERIFY(!QFile::exists(store.filePath()));
        QVERIFY(!store.load());
    }

    void unreadableFileIsNoPairing_data()
    {
        QTest::addColumn<QByteArray>("content");
        // A complete pairing to start from. Sixty-four times the letter a has the form of a
        // fingerprint, so each row below is refused for the one thing it spoils.
        const QJsonObject good = samplePairing(QStringLiteral("tok_A"), QString(64, u'a')).toJson();
        // Each helper changes its own copy of the object; "good" stays intact for the rows that
        // follow.
        const auto without = [&good](const char *key) {
            QJsonObject object = good;
            object.remove(QLatin1String(key));
            return compact(object);
        };
        const auto with = [&good](const char *key, const QJsonValue &value) {
            QJsonObject object = good;
            object.insert(QLatin1String(key), value);
            return compact(object);
        };
        // Forty bytes end in the middle of the object, so this is not valid JSON, as a file cut
        // off while being written would be.
        QTest::newRow("cut short") << compact(good).left(40);
        QTest::newRow("a list") << QByteArray("[]");
        QTest::newRow("no token") << without("token");
        QTest::newRow("empty token") << with("token", "");
        QTest::newRow("no fingerprint") << without("certificateSha256");
        // The form is strict: 64 lowercase hexadecimal digits. The right length in capitals is
        // refused, and so are 63 letters in lowercase in the next row.
        QTest::newRow("fingerprint in capitals") << with("certificateSha256", QString(64, u'A'));
        QTest::newRow("fingerprint too short") << with("certificateSha256", QString(63, u'a'));
        // The type counts as well: a number is not turned into a text token.
        QTest::newRow("token as a number") << with("token", 12);
        QTest::newRow("unreadable date") << with("pairedAt", "yesterday");
    }

    void unreadableFileIsNoPairing()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const KioskPairingStore store(dir.path());
        // Written directly, because save() takes a pairing and could not produce most of these
        // contents.
        QFile file(store.filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        QVERIFY(!store.load());
        // The client counts it as no pairing: guarded requests stay home.
        FakeKioskHttp kiosk;
        QVERIFY(kiosk.listen());
        auto http = client(dir.path(), kiosk.port());
        QVERIFY(!http->isPaired());
        // send() is a coroutine, and waitFor() runs the event loop until it has its answer. A
        // refusal before sending arrives the same way, as an answer with its trust value set.
        const HttpClientService::Answer answer =
            QCoro::waitFor(http->send("GET", QStringLiteral("/api/orders")));
        QCOMPARE(answer.trust, KioskTrust::notPaired);
        // The kiosk is listening and reachable, so zero requests means the client held the request
        // back, not that the network failed.
        QCOMPARE(kiosk.requestCount(), 0);
    }

    // ---- The pinned client -----------------------------------------------------

    // Paired, every request (a public read too) goes over TLS to the kiosk
    // with the pinned certificate, carrying the device's token.
    void pairedRequestsGoPinnedWithTheToken()
    {
        QTemporaryDir dir;
        // The store writes the file before the client is made, so the client is paired as soon as
        // it is given the directory.
        KioskPairingStore(dir.path())
            .save(samplePairing(QStringLiteral("tok_A"), m_kiosk.sha256()));
        auto kiosk = tlsKiosk(m_kiosk);
        QVERIFY(kiosk);
        auto http = client(dir.path(), kiosk->port());
        QVERIFY(http->isPaired());

        // One guarded route and one public read. Without a pairing the second would go over plain
        // HTTP with no token; here both must carry it.
        for (const QString &path :
             {QStringLiteral("/api/orders"), QStringLiteral("/api/categories")}) {
            const HttpClientService::Answer answer = QCoro::waitFor(http->send("GET", path));
            QVERIFY2(!answer.failed, qPrintable(answer.error));
            QCOMPARE(answer.trust, KioskTrust::ok);
            QCOMPARE(answer.status, 200);
        }
        const QList<FakeKioskHttp::Request> requests = kiosk->requests();
        QCOMPARE(requests.size(), 2);
        for (const FakeKioskHttp::Request &request : requests)
            QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer tok_A"));
        QVERIFY(!http->isCertificateRefused());
    }

    // Another certificate at the kiosk's address, met on the first contact
    // or after the pinned kiosk was reached there: the request fails as an
    // unknown certificate, and not one byte reaches that host.
    void anotherCertificateIsRefusedWithNothingSent_data()
    {
        QTest::addColumn<bool>("reachedFirst");
        QTest::newRow("first contact") << false;
        QTest::newRow("after the pinned kiosk answered there") << true;
    }

    void anotherCertificateIsRefusedWithNothingSent()
    {
        QFETCH(bool, reachedFirst);
        QTemporaryDir dir;
        KioskPairingStore(dir.path())
            .save(samplePairing(QStringLiteral("tok_A"), m_kiosk.sha256()));
        quint16 port = 0;
        std::unique_ptr<HttpClientService> http;
        // The pinned kiosk lives inside this block only. Its port is freed when the block ends, so
        // the next kiosk can listen there while the client keeps what it learnt from the first
        // contact.
        if (reachedFirst) {
            auto kiosk = tlsKiosk(m_kiosk);
            QVERIFY(kiosk);
            port = kiosk->port();
            http = client(dir.path(), port);
            QCOMPARE(QCoro::waitFor(http->send("GET", QStringLiteral("/api/orders"))).status, 200);
        }
        // The other kiosk, where the pinned one was.
        auto impostor = tlsKiosk(m_other, port);
        QVERIFY(impostor);
        if (!http)
            http = client(dir.path(), impostor->port());
        QSignalSpy answered(http.get(), &HttpClientService::answered);

        // A read and a write with a body: neither the headers with the token nor the body of the
        // PUT may reach the other kiosk.
        for (const QByteArray &method : {QByteArray("GET"), QByteArray("PUT")}) {
            const HttpClientService::Answer answer = QCoro::waitFor(
                http->send(method, QStringLiteral("/api/orders/order_1/status"),
                           method == "PUT" ? QByteArray(R"({"status": "ready"})") : QByteArray()));
            QVERIFY(answer.failed);
            QCOMPARE(answer.trust, KioskTrust::unknownCertificate);
            QCOMPARE(answer.error, HttpClientService::unknownCertificateText());
            // The refusal has a kind of its own, so a caller can tell it from a kiosk that is
            // merely out of reach.
            QCOMPARE(HttpClientService::sortAnswer(method, QStringLiteral("/api/orders"), answer),
                     KioskAnswer::untrusted);
        }
        // Bytes are checked besides requests, because a request sent in part would not count as
        // one but would already have given something away.
        QCOMPARE(impostor->bytesReceived(), 0);
        QCOMPARE(impostor->requestCount(), 0);
        QVERIFY(http->isCertificateRefused());
        QVERIFY(http->isPaired()); // the device's own pairing is kept
        // One signal for each of the two requests; its second argument is the sorted answer.
        QCOMPARE(answered.count(), 2);
        QCOMPARE(answered.at(0).at(1).value<KioskAnswer>(), KioskAnswer::untrusted);
    }

    // A host with another certificate at the kiosk's address is no read
    // that worked: discovery counts it as failed there, and, paired, takes
    // a host as the kiosk only when it shows the pinned certificate.
    void discoveryTakesOnlyThePinnedCertificate()
    {
        QTemporaryDir dir;
        KioskPairingStore(dir.path())
            .save(samplePairing(QStringLiteral("tok_A"), m_kiosk.sha256()));
        // Both kiosks run at once on ports of their own. The client is set to the other one, while
        // showsPinnedCertificate() is given host and port, so it can examine either without
        // changing the client's address.
        auto kiosk = tlsKiosk(m_kiosk);
        auto impostor = tlsKiosk(m_other);
        QVERIFY(kiosk && impostor);
        auto http = client(dir.path(), impostor->port());
        QVERIFY(QCoro::waitFor(
            http->showsPinnedCertificate(QStringLiteral("127.0.0.1"), kiosk->port(), 3000)));
        QVERIFY(!QCoro::waitFor(
            http->showsPinnedCertificate(QStringLiteral("127.0.0.1"), impostor->port(), 3000)));

        NetworkDetectionService detection;
        detection.attachClient(http.get());
        // A minute is far longer than this test, so the failed read counted below comes from the
        // request sent here.
        detection.setCheckDelayMs(60000);
        detection.useKioskAddress(QStringLiteral("127.0.0.1"));
        QCoro::waitFor(http->send("GET", QStringLiteral("/api/orders")));
        // The host accepts the connection, yet the read counts as failed. Counted as a success,
        // the address would look like that of a working kiosk.
        QCOMPARE(detection.failedReads(), 1);
        QCOMPARE(impostor->bytesReceived(), 0);
    }

    // Not paired, only the public reads leave (plain HTTP, as before);
    // nothing else is sent at all.
    void unpairedSendsOnlyThePublicReads_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("sent");
        QTest::newRow("categories") << QByteArray("GET") << "/api/categories" << true;
        // The query is no part of the decision: the path before it is what makes this a public
        // read.
        QTest::newRow("products of a category")
            << QByteArray("GET") << "/api/products?categoryId=cat_1" << true;
        QTest::newRow("orders") << QByteArray("GET") << "/api/orders" << false;
        QTest::newRow("open orders") << QByteArray("GET") << "/api/orders/open" << false;
        QTest::newRow("statistics") << QByteArray("GET") << "/api/statistics?period=today" << false;
        QTest::newRow("status change")
            << QByteArray("PUT") << "/api/orders/order_1/status" << false;
        QTest::newRow("sign-in") << QByteArray("POST") << "/api/auth/signin" << false;
        // The same path as the first row but another method: reading the categories is public,
        // writing them is not.
        QTest::newRow("a category written") << QByteArray("POST") << "/api/categories" << false;
    }

    void unpairedSendsOnlyThePublicReads()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(bool, sent);
        QTemporaryDir dir;
        // This kiosk has no TLS, so the public reads that arrive show that an unpaired client uses
        // plain HTTP.
        FakeKioskHttp kiosk;
        QVERIFY(kiosk.listen());
        auto http = client(dir.path(), kiosk.port());
        QSignalSpy needed(http.get(), &HttpClientService::pairingNeeded);
        const QByteArray body = method == "GET" ? QByteArray() : QByteArray("{}");
        const HttpClientService::Answer answer = QCoro::waitFor(http->send(method, path, body));
        QCOMPARE(answer.sent, sent);
        // Both sides are checked: what the client says was sent and what the kiosk received. A
        // held-back request also raises pairingNeeded once, which a public read must not do.
        QCOMPARE(kiosk.requestCount(), sent ? 1 : 0);
        QCOMPARE(answer.trust, sent ? KioskTrust::ok : KioskTrust::notPaired);
        QCOMPARE(needed.count(), sent ? 0 : 1);
        // The text is compared exactly, so a change of the wording must be made here as well. A
        // request that did leave must have no authorization header, since there is no token to
        // send.
        if (!sent)
            QCOMPARE(answer.error, QStringLiteral("Appairage requis"));
        else
            QVERIFY(!kiosk.requests().first().headers.contains("authorization"));
    }

    // The kiosk no longer knows the token: the pairing file goes, and the
    // next guarded request stays home.
    void aForgottenDeviceForgetsItsPairing()
    {
        QTemporaryDir dir;
        KioskPairingStore(dir.path())
            .save(samplePairing(QStringLiteral("tok_A"), m_kiosk.sha256()));
        auto kiosk = tlsKiosk(m_kiosk);
        QVERIFY(kiosk);
        // The refusal carries the status 401 together with the reason "pairingRequired". The 403
        // with the reason "forbidden" in the next test must not have the same effect.
        kiosk->setAnswer("GET", "/api/orders", 401,
                         R"({"error": "This device is not paired", "reason": "pairingRequired"})");
        auto http = client(dir.path(), kiosk->port());
        QSignalSpy changed(http.get(), &HttpClientService::pairingChanged);
        QSignalSpy needed(http.get(), &HttpClientService::pairingNeeded);

        const HttpClientService::Answer answer =
            QCoro::waitFor(http->send("GET", QStringLiteral("/api/orders")));
        // The caller still gets the kiosk's own answer for this request; the pairing is dropped
        // beside it, both in memory and on disk.
        QCOMPARE(answer.status, 401);
        QVERIFY(!http->isPaired());
        QVERIFY(!QFile::exists(KioskPairingStore(dir.path()).filePath()));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(needed.count(), 1);
        const HttpClientService::Answer next =
            QCoro::waitFor(http->send("GET", QStringLiteral("/api/orders")));
        QCOMPARE(next.trust, KioskTrust::notPaired);
        // Still the one request from before: the second was stopped in the client, though the same
        // kiosk was there to answer it.
        QCOMPARE(kiosk->requestCount(), 1);
    }

    // Another refusal of the kiosk (a role that may not read figures)
    // keeps the pairing.
    void aForbiddenRouteKeepsThePairing()
    {
        QTemporaryDir dir;
        KioskPairingStore(dir.path())
            .save(samplePairing(QStringLiteral("tok_A"), m_kiosk.sha256()));
        auto kiosk = tlsKiosk(m_kiosk);
        QVERIFY(kiosk);
        // The device is known here but may not use this route. Dropping the pairing for that would
        // force staff to pair again each time a role meets a route closed to it.
        kiosk->setAnswer("GET", "/api/statistics", 403,
                         R"({"error": "Not for this device", "reason": "forbidden"})");
        auto http = client(dir.path(), kiosk->port());
        QCOMPARE(QCoro::waitFor(http->send("GET", QStringLiteral("/api/statistics"))).status, 403);
        QVERIFY(http->isPaired());
        QVERIFY(QFile::exists(KioskPairingStore(dir.path()).filePath()));
    }

    // What the screens load from the kiosk themselves (its pictures) goes
    // over the same pinned link as the client's requests, with the token;
    // another certificate where the kiosk was gets nothing.
    void picturesLoadOverThePinnedLink_data()
    {
        QTest::addColumn<bool>("impostor");
        QTest::newRow("the paired kiosk") << false;
        QTest::newRow("another kiosk at its address") << true;
    }

    void picturesLoadOverThePinnedLink()
    {
        QFETCH(bool, impostor);
        QTemporaryDir dir;
        KioskPairingStore(dir.path())
            .save(samplePairing(QStringLiteral("tok_A"), m_kiosk.sha256()));
        auto kiosk = tlsKiosk(m_kiosk);
        QVERIFY(kiosk);
        const quint16 port = kiosk->port();
        // The path as the kiosk serves it. Its first 14 characters are "/api/pictures/", so
        // mid(14) below leaves the bare file name.
        const QByteArray picture("/api/pictures/picture_1765800000000_0a1b2c3d.png");
        kiosk->setAnswer("GET", picture, 200, "{}");
        // The process-wide client is the one the screens' requests follow.
        HttpClientService &http = HttpClientService::instance();
        http.setPairingDirectory(dir.path());
        http.setPort(port);
        http.setKioskIp(QStringLiteral("127.0.0.1"));
        QCOMPARE(QCoro::waitFor(http.send("GET", QStringLiteral("/api/categories"))).status, 200);
        // The kiosk's records name a picture by its path in the kiosk's own storage. The client
        // turns that into an address on the kiosk, with https because it is paired.
        const QUrl url = http.kioskPictureUrl(QStringLiteral("/data/pictures/") +
                                              QString::fromLatin1(picture.mid(14)));
        QCOMPARE(url.scheme(), QStringLiteral("https"));
        std::unique_ptr<FakeKioskHttp> other;
        if (impostor) {
            // The first kiosk must be closed before the other can listen on the same port. The
            // address of the picture stays the same and only the certificate behind it changes.
            kiosk.reset();
            other = tlsKiosk(m_other, port);
            QVERIFY(other);
        }

        KioskAwareAccessManager manager;
        QNetworkReply *reply = manager.get(QNetworkRequest(url));
        // Made after get() without loss, as the reply finishes from the event loop, which first
        // runs again in wait().
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(5000));
        if (impostor) {
            QVERIFY(reply->error() != QNetworkReply::NoError);
            QCOMPARE(other->bytesReceived(), 0);
        } else {
            QCOMPARE(reply->error(), QNetworkReply::NoError);
            QCOMPARE(kiosk->requests().last().path, picture);
            QCOMPARE(kiosk->requests().last().headers.value("authorization"),
                     QByteArray("Bearer tok_A"));
        }
        delete reply;
        // Leaves the shared client without an address and with an empty directory that is removed
        // as soon as the statement ends, so no pairing from this test is found there later.
        http.setKioskIp(QString());
        http.setPairingDirectory(QTemporaryDir().path());
    }

    // ---- Pairing -------------------------------------------------------------

    void pairing_data()
    {
        QTest::addColumn<QString>("server"); // "kiosk", "plain" (no TLS), "none"
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body"); // %1: the kiosk's fingerprint, %2: another
        QTest::addColumn<Outcome>("outcome");

        // The placeholder is filled in pairing() once the certificates exist. The same text serves
        // the host without TLS, to show that a perfect answer is not enough there.
        const QString paired =
            R"({"token": "tok_new", "deviceId": "device_77", "certificateSha256": "%1"})";
        QTest::newRow("good code") << "kiosk" << 200 << paired << Outcome::paired;
        QTest::newRow("bad code") << "kiosk" << 401
                                  << R"({"error": "Invalid pairing code", "reason": "badCode"})"
                                  << Outcome::badCode;
        QTest::newRow("too many tries")
            << "kiosk" << 429 << R"({"error": "Too many attempts"})" << Outcome::tooManyAttempts;
        // The answer is complete, but names a certificate other than the one the connection
        // showed. Keeping that pairing would pin a kiosk the device has not talked to.
        QTest::newRow("an answer naming another certificate")
            << "kiosk" << 200
            << R"({"token": "tok_new", "deviceId": "device_77", "certificateSha256": "%2"})"
            << Outcome::certificateMismatch;
        QTest::newRow("a role the kiosk does not take")
            << "kiosk" << 400 << R"({"error": "Unknown role"})" << Outcome::refused;
        // Status 200 is not enough: without a token there is nothing to store, so the host is not
        // taken for a kiosk.
        QTest::newRow("an answer without a token")
            << "kiosk" << 200 << R"({"deviceId": "device_77", "certificateSha256": "%1"})"
            << Outcome::notKiosk;
        QTest::newRow("a web server over TLS")
            << "kiosk" << 404 << "<html>nothing here</html>" << Outcome::notKiosk;
        QTest::newRow("a host without TLS") << "plain" << 200 << paired << Outcome::notKiosk;
        // Status and body are unused in this row, as no server is started.
        QTest::newRow("nothing there") << "none" << 0 << QString() << Outcome::unreachable;
    }

    void pairing()
    {
        QFETCH(QString, server);
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(Outcome, outcome);
        QTemporaryDir dir;
        std::unique_ptr<FakeKioskHttp> kiosk;
        quint16 port = 0;
        if (server == QLatin1String("kiosk")) {
            kiosk = tlsKiosk(m_kiosk);
        } else if (server == QLatin1String("plain")) {
            kiosk = std::make_unique<FakeKioskHttp>();
            QVERIFY(kiosk->listen());
        }
        if (kiosk) {
            QVERIFY(kiosk->port() != 0);
            port = kiosk->port();
            // Bodies without a placeholder come through unchanged, so all rows can take the same
            // path.
            body.replace(QStringLiteral("%1"), m_kiosk.sha256());
            body.replace(QStringLiteral("%2"), m_other.sha256());
            kiosk->setAnswer("POST", "/api/pair", status, body.toUtf8());
        } else {
            // The server finds a port that is free and is destroyed at the end of the block, so
            // nothing listens there when the client tries it.
            QTcpServer free;
            QVERIFY(free.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
            port = free.serverPort();
        }
        auto http = client(dir.path(), port);
        QSignalSpy changed(http.get(), &HttpClientService::pairingChanged);

        // The code is given as a person might type it, in lowercase with a space and a dash. The
        // kiosk must receive it as "K7PMQ2XD", which is checked below.
        const PairingResult result = QCoro::waitFor(
            http->pairWithKiosk(QStringLiteral("127.0.0.1"), QStringLiteral("k7pm q2-xd"),
                                QStringLiteral("Cuisine 1"), QStringLiteral("kitchen"), 3000));
        QCOMPARE(result.outcome, outcome);
        QVERIFY(!result.message.isEmpty());
        QVERIFY(!result.consoleText.isEmpty());
        // The console text is for logs, so the new token must not appear in it; the message for
        // the screen only has to exist.
        QVERIFY(!result.consoleText.contains(QStringLiteral("tok_new")));
        const std::optional<KioskPairing> stored = KioskPairingStore(dir.path()).load();
        // The file, the client's state and the signal must agree: all three change for a good
        // pairing and none of them for any other outcome.
        QCOMPARE(stored.has_value(), outcome == Outcome::paired);
        QCOMPARE(http->isPaired(), outcome == Outcome::paired);
        QCOMPARE(changed.count(), outcome == Outcome::paired ? 1 : 0);
        if (server == QLatin1String("kiosk")) {
            QCOMPARE(kiosk->requestCount(), 1);
            const FakeKioskHttp::Request request = kiosk->requests().first();
            QCOMPARE(request.path, QByteArray("/api/pair"));
            // The device has no token yet, so the pairing request goes out without one. It is sent
            // once, with no second try after a refusal.
            QVERIFY(!request.headers.contains("authorization"));
            const QJsonObject sent = QJsonDocument::fromJson(request.body).object();
            QCOMPARE(sent.value("code").toString(), QStringLiteral("K7PMQ2XD"));
            QCOMPARE(sent.value("name").toString(), QStringLiteral("Cuisine 1"));
            QCOMPARE(sent.value("role").toString(), QStringLiteral("kitchen"));
        }
        // What follows reads the stored pairing, which is empty for every other outcome.
        if (outcome != Outcome::paired)
            return;
        QCOMPARE(stored->token, QStringLiteral("tok_new"));
        QCOMPARE(stored->deviceId, QStringLiteral("device_77"));
        QCOMPARE(stored->certificateSha256, m_kiosk.sha256());
        // The role and the name do not come from the kiosk's answer, which has neither; they are
        // the ones the device asked with.
        QCOMPARE(stored->role, QStringLiteral("kitchen"));
        QCOMPARE(stored->name, QStringLiteral("Cuisine 1"));
        QCOMPARE(modeOf(KioskPairingStore(dir.path()).filePath()), 0600);
        // The next request rides the new pairing.
        const HttpClientService::Answer answer =
            QCoro::waitFor(http->send("GET", QStringLiteral("/api/orders")));
        QCOMPARE(answer.status, 200);
        QCOMPARE(kiosk->requests().last().headers.value("authorization"),
                 QByteArray("Bearer tok_new"));
    }

    // Paired again with a kiosk installed anew (another certificate): the
    // new pin is used at once, on no connection kept from the old one.
    void pairingAgainMovesToTheNewCertificate()
    {
        QTemporaryDir dir;
        // The stored pairing pins m_other, while the kiosk at the address shows m_kiosk: to this
        // device it is an unknown certificate.
        KioskPairingStore(dir.path())
            .save(samplePairing(QStringLiteral("tok_old"), m_other.sha256()));
        auto kiosk = tlsKiosk(m_kiosk);
        QVERIFY(kiosk);
        auto http = client(dir.path(), kiosk->port());
        // This first refused request sets the certificate flag, so the check after the pairing
        // proves that it was cleared and not just never set.
        QCOMPARE(QCoro::waitFor(http->send("GET", QStringLiteral("/api/orders"))).trust,
                 KioskTrust::unknownCertificate);
        QVERIFY(http->isCertificateRefused());

        kiosk->setAnswer("POST", "/api/pair", 200,
                         QStringLiteral(R"({"token": "tok_B", "deviceId": "device_9", )"
                                        R"("certificateSha256": "%1"})")
                             .arg(m_kiosk.sha256())
                             .toUtf8());
        // The old pin must not stand in the way of pairing, although it blocks every other request
        // to this kiosk.
        const PairingResult result = QCoro::waitFor(
            http->pairWithKiosk(QStringLiteral("127.0.0.1"), QStringLiteral("K7PMQ2XD"),
                                QStringLiteral("Cuisine 1"), QStringLiteral("kitchen"), 3000));
        QVERIFY2(result.ok(), qPrintable(result.consoleText));
        QVERIFY(!http->isCertificateRefused());
        // The same client goes on without being made anew. A reused connection or the old pin
        // would fail here, and the header shows that the new token has replaced the old one too.
        const HttpClientService::Answer answer =
            QCoro::waitFor(http->send("GET", QStringLiteral("/api/orders")));
        QCOMPARE(answer.status, 200);
        QCOMPARE(kiosk->requests().last().headers.value("authorization"),
                 QByteArray("Bearer tok_B"));
    }
};

// Gives the tests a core application with an event loop, which the network requests and waitFor()
// need, and no display. The moc file below belongs to the class defined in this source file.
QTEST_GUILESS_MAIN(TestKioskPairing)
#include "tst_kiosk_pairing.moc"
