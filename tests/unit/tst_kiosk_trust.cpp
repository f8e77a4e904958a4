// The kiosk's trust routes in-process, on 127.0.0.1 over TLS and plain
// HTTP, on a real database file: pairing with a code (single use, the
// limit on wrong codes), the devices' list and their revocation, sign-in
// on a device and its limit on wrong passwords, an account switched off
// while signed in, the accounts' routes and what their answers never
// carry, the audit entries of the changes and the origin header. The clock
// stands still unless a case moves it.

#include "models/iso_time.h"
#include "platform/clock.h"
#include "services/auth/auth_service.h"
#include "services/database/database_service.h"
#include "services/database/schema.h"
#include "services/network/kiosk_server.h"
#include "services/trust/pairing_codes.h"
#include "support/paired_client.h"
#include "support/sql_helpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sodium.h>

using namespace velmo;
using test::KioskReply;
using test::PairedClient;

namespace {

// Local time, since no time spec is given. The manual clock starts here in init(), and expected
// stamps are worked out from it, such as kStart for a pairing and kStart plus 60 s for a later
// visit.
const QDateTime kStart(QDate(2026, 3, 2), QTime(9, 0));
// Both the address the server listens on and the one the requests go to.
const QHostAddress kHost(QHostAddress::LocalHost);
// The password given to createUserNow for accounts stored directly. Several JSON bodies below
// spell the same words out as a literal, so a change here has to be made there too, or those
// sign-ins are refused.
const QString kPassword = QStringLiteral("correct horse");

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The defaults make a body that pairs a kitchen, so a case names only what it varies. After a
// refusal the same body, sent with the same code, shows whether the code is still good.
QJsonObject pairBody(const QString &code, const QString &name = QStringLiteral("Cuisine"),
                     const QString &role = QStringLiteral("kitchen"))
{
    return {{QStringLiteral("code"), code},
            {QStringLiteral("name"), name},
            {QStringLiteral("role"), role}};
}

} // namespace

// Qt Test runs init() and cleanup() around every case and every data row, so each gets its own
// directory, clock, database and server. Counts of wrong codes or passwords, paired devices and
// audit entries therefore start from nothing and can be compared exactly.
class KioskTrustTest : public QObject
{
    Q_OBJECT

private slots:
    // The clock is installed before the database and the server are built, so a time read while
    // they start is already kStart and not the real one.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_clock = std::make_unique<ManualClock>(kStart);
        Clock::setInstance(m_clock.get());
        m_database =
            std::make_unique<DatabaseService>(m_dir->filePath(QStringLiteral("restaurant.db")));
        // The accounts need this table: addAdminAccount() and the account routes write to it. It
        // is created before the server is built on the same database.
        m_database->database().exec(QString::fromLatin1(schema::kCreateUsers));
        m_server = std::make_unique<KioskServer>(*m_database);
        m_server->setPicturesDirectory(m_dir->filePath(QStringLiteral("pictures")));
        // libsodium's smallest cost limits keep each password hash quick. The guard's cases alone
        // store an account for each of their 49 rows. The limits have to be set before the first
        // account is created.
        m_server->data().accounts().setHashLimits(crypto_pwhash_OPSLIMIT_MIN,
                                                  crypto_pwhash_MEMLIMIT_MIN);
        // Port 0 lets the system choose a free port, so test programs running side by side do not
        // collide. send() and sendPlain() ask the server for the number on each request.
        QVERIFY(m_server->startServer(kHost, 0));
        // send() pins its requests to this certificate, so a server without one fails here and not
        // later in some unrelated check.
        QVERIFY(!m_server->certificate().isNull());
        m_manager = std::make_unique<QNetworkAccessManager>();
    }
    // Takes things down in the reverse of the order they were built. The server works on
    // *m_database, so it goes first of the two; the clock is uninstalled before it is freed, so
    // that Clock does not keep a dangling pointer; and the directory holding the database file
    // goes last.
    void cleanup()
    {
        m_manager.reset();
        m_server.reset();
        m_database.reset();
        Clock::setInstance(nullptr);
        m_clock.reset();
        m_dir.reset();
    }

    // ---- Pairing.

    void aCodePairsOnce()
    {
        // The PairingCodes object is a temporary, gone at the end of this statement, yet the
        // server takes the code in the next request. What the two have in common is the database.
        const QString code = PairingCodes(*m_database).make();
        // The code is sent as it is displayed and in lower case, so the route has to accept what a
        // person may type and not only the form make() returns.
        const KioskReply paired = send("POST", QStringLiteral("/api/pair"), {},
                                       json(pairBody(PairingCodes::displayForm(code).toLower())));
        QCOMPARE(paired.status, 200);
        const QJsonObject answer = QJsonDocument::fromJson(paired.body).object();
        // QJsonObject::keys() is sorted, so this checks the exact set of fields: one more in the
        // answer would fail as surely as one missing.
        QCOMPARE(answer.keys(), (QStringList{"certificateSha256", "deviceId", "token"}));
        // The length checked below follows from the encoding: 32 bytes are 256 bits, base64
        // carries 6 bits a character, and 256 / 6 = 42.7 rounds up to 43 characters.
        const QString token = answer.value(QStringLiteral("token")).toString();
        // 32 bytes, base64url without padding.
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{43}$")).match(token).hasMatch());
        QVERIFY(answer.value(QStringLiteral("deviceId")).toString().startsWith("device_"));
        QCOMPARE(answer.value(QStringLiteral("certificateSha256")).toString(),
                 m_server->certificateSha256());
        // A SHA-256 digest is 32 bytes, written as two hex digits each.
        QCOMPARE(m_server->certificateSha256().size(), 64);

        // The token works; the code is used up.
        QCOMPARE(send("GET", QStringLiteral("/api/orders/open"), token).status, 200);
        // This time the code goes in the form make() returned. A used code gets the same badCode
        // as one that never existed, so the answer does not tell the two apart.
        const KioskReply again =
            send("POST", QStringLiteral("/api/pair"), {}, json(pairBody(code)));
        QCOMPARE(again.status, 401);
        QCOMPARE(again.reason(), QStringLiteral("badCode"));

        // The file keeps the token's hash only.
        const auto rows =
            test::rows(m_database->database(), QStringLiteral("SELECT * FROM paired_devices"));
        QCOMPARE(rows.size(), 1);
        // Every column is searched, not only token_hash, so a column added later that held the
        // token in the clear would fail here.
        for (const QVariant &value : rows.first())
            QVERIFY(!value.toString().contains(token));
        QCOMPARE(rows.first().value(QStringLiteral("token_hash")).toString(),
                 PairedDevices::tokenHash(token));
    }

    // The pickup screen: a code asked for under its former name "pickup"
    // pairs as board, a device stored under that name reads as board too,
    // and the open orders come without lines or prices.
    void thePickupScreenReadsNumbersAndStatusesOnly()
    {
        Order order;
        order.id = QStringLiteral("order_1");
        order.restaurantId = QStringLiteral("restaurant_1");
        order.items = {CartItem{
            Product::lineProduct(QStringLiteral("prod_1"), QStringLiteral("Burger"), 4.5), 2}};
        // Two at 4.5. The total, like the line, is deliberately not zero: the 0.0 and the empty
        // list expected for the pickup screen can then only come from the server leaving them out.
        order.totalPrice = 9.0;
        order.status = OrderStatus::ready;
        order.createdAt = kStart;
        const QString number = m_database->storeOrder(order).displayNumber();

        const QString code = PairingCodes(*m_database).make();
        const KioskReply paired =
            send("POST", QStringLiteral("/api/pair"), {},
                 json(pairBody(code, QStringLiteral("Comptoir"), QStringLiteral("pickup"))));
        QCOMPARE(paired.status, 200);
        const QString token =
            QJsonDocument::fromJson(paired.body).object().value(QStringLiteral("token")).toString();
        QCOMPARE(
            test::rows(m_database->database(), QStringLiteral("SELECT role FROM paired_devices"))
                .first()
                .value(QStringLiteral("role"))
                .toString(),
            QStringLiteral("board"));

        // The control for the checks below: a kitchen asking the same route gets the order's line,
        // so its absence for the other device is due to the role and not to how the order was
        // stored.
        const PairedClient kitchen = test::pairDirectly(*m_server, DeviceRole::kitchen);
        const QJsonObject full =
            QJsonDocument::fromJson(
                send("GET", QStringLiteral("/api/orders/open"), kitchen.token).body)
                .array()
                .first()
                .toObject();
        QCOMPARE(full.value(QStringLiteral("items")).toArray().size(), 1);

        // Stored under the former name, or paired as board: the same.
        for (const bool formerName : {false, true}) {
            // The first pass uses the row as pairing wrote it, the second rewrites it under the
            // running server. The WHERE clause leaves the kitchen's row alone, and the token stays
            // the same.
            if (formerName)
                m_database->database().exec(QStringLiteral(
                    "UPDATE paired_devices SET role = 'pickup' WHERE role = 'board'"));
            const KioskReply open = send("GET", QStringLiteral("/api/orders/open"), token);
            QCOMPARE(open.status, 200);
            const QJsonArray list = QJsonDocument::fromJson(open.body).array();
            QCOMPARE(list.size(), 1);
            const QJsonObject shown = list.first().toObject();
            QCOMPARE(shown.value(QStringLiteral("id")).toString(), order.id);
            // The answer carries the number as a JSON integer while displayNumber() gives text, so
            // it is turned into text before the two are compared.
            QCOMPARE(QString::number(shown.value(QStringLiteral("number")).toInt()), number);
            QCOMPARE(shown.value(QStringLiteral("status")).toString(), QStringLiteral("ready"));
            QCOMPARE(shown.value(QStringLiteral("items")).toArray().size(), 0);
            QCOMPARE(shown.value(QStringLiteral("totalPrice")).toDouble(), 0.0);
            // Searches the raw bytes, so the product's name would be found under any field and not
            // only in items.
            QVERIFY(!open.body.contains("Burger"));
            // The role opens the list of open orders only; the full list stays closed to it.
            QCOMPARE(send("GET", QStringLiteral("/api/orders"), token).status, 403);
        }
    }

    void aBadPairingBodyIsRefusedAndKeepsTheCode_data()
    {
        // In these bodies %1 is replaced with a live code by the test function. The two rows
        // without it, no code and code as a number, are sent as they stand.
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no code") << QByteArray(R"({"name": "Cuisine", "role": "kitchen"})");
        QTest::newRow("code as a number")
            << QByteArray(R"({"code": 12345678, "name": "Cuisine", "role": "kitchen"})");
        // The name is a single space, which has to count as empty.
        QTest::newRow("empty name")
            << QByteArray(R"({"code": "%1", "name": " ", "role": "kitchen"})");
        // One character over the longest name taken; aNameOf64CharactersIsTaken() holds the other
        // side of the limit.
        QTest::newRow("name of 65 characters") << QByteArray(R"({"code": "%1", "name": ")") +
                                                      QByteArray(65, 'n') +
                                                      QByteArray(R"(", "role": "kitchen"})");
        QTest::newRow("kiosk role")
            << QByteArray(R"({"code": "%1", "name": "K", "role": "kiosk"})");
        QTest::newRow("no role") << QByteArray(R"({"code": "%1", "name": "K"})");
        // Valid JSON, but not an object: parsing succeeds and the route still has to answer 400.
        QTest::newRow("a list") << QByteArray(R"(["%1"])");
    }
    void aBadPairingBodyIsRefusedAndKeepsTheCode()
    {
        QFETCH(QByteArray, body);
        const QString code = PairingCodes(*m_database).make();
        body.replace("%1", code.toLatin1());
        const KioskReply refused = send("POST", QStringLiteral("/api/pair"), {}, body);
        QCOMPARE(refused.status, 400);
        QVERIFY(QJsonDocument::fromJson(refused.body).object().contains(QStringLiteral("error")));
        // The same code pairs at once when the body is good, so the refusal came before the code
        // was used up. A mistyped form does not cost the user a new code.
        QCOMPARE(send("POST", QStringLiteral("/api/pair"), {}, json(pairBody(code))).status, 200);
    }

    void aNameOf64CharactersIsTaken()
    {
        // Each of these letters takes two bytes in UTF-8, so the name is 64 characters but 128
        // bytes. It passes only if the limit counts characters.
        const QString name(64, u'é');
        const QString code = PairingCodes(*m_database).make();
        QCOMPARE(send("POST", QStringLiteral("/api/pair"), {}, json(pairBody(code, name))).status,
                 200);
        // value(0) gives a default device when the list is empty, so a pairing that stored nothing
        // fails the comparison instead of reading past the end.
        QCOMPARE(m_server->devices().list().value(0).name, name);
    }

    void pairingNeedsTls()
    {
        const QString code = PairingCodes(*m_database).make();
        // The code and the body are good, so the refusal can only be due to the connection being
        // in the clear.
        const KioskReply plain =
            sendPlain("POST", QStringLiteral("/api/pair"), {}, json(pairBody(code)));
        QCOMPARE(plain.status, 401);
        QCOMPARE(plain.reason(), QStringLiteral("tlsRequired"));
        // Nothing was used up in the clear.
        QCOMPARE(send("POST", QStringLiteral("/api/pair"), {}, json(pairBody(code))).status, 200);
    }

    void wrongCodesRefuseTheAddressForAMinute()
    {
        // Five wrong codes are still answered as wrong, and the limit shows from the sixth attempt
        // on. No code has been made at this point, so the one sent here cannot match by chance.
        for (int i = 0; i < 5; ++i) {
            const KioskReply wrong =
                send("POST", QStringLiteral("/api/pair"), {}, json(pairBody("ABCDEFGH")));
            QCOMPARE(wrong.status, 401);
            QCOMPARE(wrong.reason(), QStringLiteral("badCode"));
        }
        // The sixth, right or wrong, waits.
        const QString code = PairingCodes(*m_database).make();
        const KioskReply blocked =
            send("POST", QStringLiteral("/api/pair"), {}, json(pairBody(code)));
        QCOMPARE(blocked.status, 429);
        // The clock has not moved since the fifth wrong code, so the whole minute is still to run.
        QCOMPARE(blocked.header("Retry-After"), QByteArray("60"));
        QVERIFY(QJsonDocument::fromJson(blocked.body).object().contains(QStringLiteral("error")));
        // Halfway through, the wait left is 60 - 30 = 30 s. The blocked attempt above did not
        // start the minute again, or the header would say 60 here.
        m_clock->advance(30 * 1000);
        QCOMPARE(send("POST", QStringLiteral("/api/pair"), {}, json(pairBody(code)))
                     .header("Retry-After"),
                 QByteArray("30"));
        // Exactly 60 s after the block began it is over. A new code is made so that the result
        // depends on the block alone and not on the state of the first code.
        m_clock->advance(30 * 1000);
        const QString fresh = PairingCodes(*m_database).make();
        QCOMPARE(send("POST", QStringLiteral("/api/pair"), {}, json(pairBody(fresh))).status, 200);
    }

    // ---- The guard of the trust routes.

    void trustRoutesNeedTheRightDevice_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("caller"); // plain, guest, revoked, kitchen, board, admin
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        // A complete account, so that the admin row reaches 200 and the other rows are refused for
        // the caller and not for the body.
        const QByteArray user =
            R"({"username": "new", "email": "new@example.test", "role": "kitchen", "password": "long enough"})";
        const struct
        {
            const char *method;
            const char *path;
            QByteArray body;
            // True where a kitchen is let in as well as an admin. It does not extend to the board,
            // which is refused on these routes too.
            bool everyDevice;
        } routes[] = {
            {"GET", "/api/devices", {}, false},
            {"POST", "/api/devices/revoke", R"({"id": "device_none"})", false},
            {"GET", "/api/users", {}, false},
            {"POST", "/api/users", user, false},
            {"PUT", "/api/users/%boss", R"({"email": "boss@example.test"})", false},
            {"POST", "/api/auth/signin", R"({"username": "boss", "password": "correct horse"})",
             true},
            {"POST", "/api/auth/signout", "{}", true},
        };
        // Seven routes by seven callers make 49 rows, each named after its route and caller, such
        // as GET /api/devices, guest. A route added to the table gets all seven rows without
        // further code.
        for (const auto &route : routes) {
            const auto row = [&](const char *caller, int status, const char *reason) {
                QTest::addRow("%s %s, %s", route.method, route.path, caller)
                    << QByteArray(route.method) << QString::fromLatin1(route.path) << route.body
                    << QString::fromLatin1(caller) << status << QString::fromLatin1(reason);
            };
            row("plain", 401, "tlsRequired");
            // A valid admin token does not help in the clear: the answer is about the connection,
            // the same as without a token.
            row("plain admin", 401, "tlsRequired");
            row("guest", 401, "pairingRequired");
            // A revoked token is answered like no token at all.
            row("revoked", 401, "pairingRequired");
            row("kitchen", route.everyDevice ? 200 : 403, route.everyDevice ? "" : "forbidden");
            // The pickup screen has no account: not even sign-in.
            row("board", 403, "forbidden");
            // The admin's requests are well formed: a device not paired is
            // not found.
            row("admin", QByteArray(route.path) == "/api/devices/revoke" ? 404 : 200, "");
        }
    }
    void trustRoutesNeedTheRightDevice()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QString, caller);
        QFETCH(int, status);
        QFETCH(QString, reason);
        // Must exist before the request: the sign-in rows use this account, and the edit row needs
        // its id for the %boss in the path. The other paths have no such mark and stay unchanged.
        const User boss = addAdminAccount();
        path.replace(QLatin1String("%boss"), boss.id);
        // Paired as admin, the role with the widest access here, so its refusal comes from the
        // revocation and not from the role.
        const PairedClient revoked = test::pairDirectly(*m_server, DeviceRole::admin);
        QVERIFY(m_server->devices().revoke(revoked.deviceId));
        QString token;
        // The plain and guest callers keep an empty token. A caller without a branch of its own,
        // here kitchen and board, is read as a role name, so a new label in the data has to be one
        // deviceRoleFromName() knows or get its own branch.
        if (caller == QLatin1String("revoked"))
            token = revoked.token;
        else if (caller == QLatin1String("plain admin") || caller == QLatin1String("admin"))
            token = test::pairDirectly(*m_server, DeviceRole::admin).token;
        else if (caller != QLatin1String("plain") && caller != QLatin1String("guest"))
            token = test::pairDirectly(*m_server, *deviceRoleFromName(caller)).token;
        // The prefix covers both plain callers, the one with an admin token and the one without.
        const KioskReply reply = caller.startsWith(QLatin1String("plain"))
                                     ? sendPlain(method, path, token, body)
                                     : send(method, path, token, body);
        QCOMPARE(reply.status, status);
        // An empty reason in the data means that only the status is checked, as for the accepted
        // requests and the admin's 404.
        if (!reason.isEmpty()) {
            const QJsonObject refusal = QJsonDocument::fromJson(reply.body).object();
            QCOMPARE(refusal.value(QStringLiteral("reason")).toString(), reason);
            QVERIFY(!refusal.value(QStringLiteral("error")).toString().isEmpty());
        }
        // Only the public menu may be read by any origin.
        QVERIFY(reply.header("Access-Control-Allow-Origin").isEmpty());
    }

    // ---- Devices.

    void devicesAreListedAndRevoked()
    {
        // Paired through the real route, which is where the given names come from. The clock then
        // moves a second before the next device, so the pairing times differ and the admin's place
        // at the head of the list is not a tie.
        const PairedClient admin = *test::pairOverTls(*m_manager, *m_server, kHost,
                                                      DeviceRole::admin, QStringLiteral("Bureau"));
        m_clock->advance(1000);
        const PairedClient kitchen = *test::pairOverTls(
            *m_manager, *m_server, kHost, DeviceRole::kitchen, QStringLiteral("Cuisine"));
        const KioskReply listed = send("GET", QStringLiteral("/api/devices"), admin.token);
        QCOMPARE(listed.status, 200);
        const QJsonArray devices = QJsonDocument::fromJson(listed.body).array();
        QCOMPARE(devices.size(), 2);
        const QJsonObject first = devices.at(0).toObject();
        // The exact set of fields, sorted by keys(): a token hash or an account added to the
        // listing would fail here.
        QCOMPARE(first.keys(), (QStringList{"id", "lastSeen", "name", "pairedAt", "role"}));
        QCOMPARE(first.value(QStringLiteral("id")).toString(), admin.deviceId);
        QCOMPARE(first.value(QStringLiteral("name")).toString(), QStringLiteral("Bureau"));
        QCOMPARE(first.value(QStringLiteral("role")).toString(), QStringLiteral("admin"));
        // The clock already stands a second later, so this is the time of pairing and not that of
        // the request.
        QCOMPARE(first.value(QStringLiteral("pairedAt")).toString(), iso_time::format(kStart));
        QCOMPARE(devices.at(1).toObject().value(QStringLiteral("role")).toString(),
                 QStringLiteral("kitchen"));
        QVERIFY(!listed.body.contains(kitchen.token.toLatin1()));

        // Nobody is signed in on this device, and signing out still answers 200. That makes the
        // route a handy probe of whether a token is accepted, used the same way in the cases
        // below.
        QCOMPARE(send("POST", QStringLiteral("/api/auth/signout"), kitchen.token, "{}").status,
                 200);
        const QByteArray revoke = json({{QStringLiteral("id"), kitchen.deviceId}});
        const KioskReply revoked =
            send("POST", QStringLiteral("/api/devices/revoke"), admin.token, revoke);
        QCOMPARE(revoked.status, 200);
        // Compared byte for byte, including the space after the colon; a compact JSON writer would
        // not produce it.
        QCOMPARE(revoked.body, QByteArray(R"({"success": true})"));
        const KioskReply after =
            send("POST", QStringLiteral("/api/auth/signout"), kitchen.token, "{}");
        QCOMPARE(after.status, 401);
        QCOMPARE(after.reason(), QStringLiteral("pairingRequired"));
        // A second revocation finds no paired device with that id, so it is answered 404 and not
        // as a repeated success.
        QCOMPARE(send("POST", QStringLiteral("/api/devices/revoke"), admin.token, revoke).status,
                 404);
        QCOMPARE(
            QJsonDocument::fromJson(send("GET", QStringLiteral("/api/devices"), admin.token).body)
                .array()
                .size(),
            1);
    }

    void lastSeenIsWrittenAtMostOnceAMinute()
    {
        const PairedClient kitchen = test::pairDirectly(*m_server, DeviceRole::kitchen);
        const auto lastSeen = [this, &kitchen] {
            return test::scalar(m_database->database(),
                                QStringLiteral("SELECT last_seen FROM paired_devices WHERE id = ?"),
                                {kitchen.deviceId})
                .toString();
        };
        // Pairing itself sets the first value, and the minute is counted from there.
        QCOMPARE(lastSeen(), iso_time::format(kStart));
        // At 59 s the request is served but the stored time stays. One second later a full 60 s
        // have passed and the next request writes its own time, kStart + 60 s. The request in
        // between did not put the write off.
        m_clock->advance(59 * 1000);
        QCOMPARE(send("POST", QStringLiteral("/api/auth/signout"), kitchen.token, "{}").status,
                 200);
        QCOMPARE(lastSeen(), iso_time::format(kStart));
        m_clock->advance(1000);
        QCOMPARE(send("POST", QStringLiteral("/api/auth/signout"), kitchen.token, "{}").status,
                 200);
        QCOMPARE(lastSeen(), iso_time::format(kStart.addSecs(60)));
    }

    // ---- Accounts.

    void signInBindsTheAccountToTheDevice()
    {
        const User boss = addAdminAccount();
        const PairedClient kitchen = test::pairDirectly(*m_server, DeviceRole::kitchen);
        // The spaces around the name are sent on purpose: the sign-in has to ignore them and
        // answer with the stored name.
        const KioskReply signedIn =
            send("POST", QStringLiteral("/api/auth/signin"), kitchen.token,
                 json({{QStringLiteral("username"), QStringLiteral(" boss ")},
                       {QStringLiteral("password"), kPassword}}));
        QCOMPARE(signedIn.status, 200);
        // Compared as a whole object, so any further field of the account, such as its email,
        // would fail.
        QCOMPARE(QJsonDocument::fromJson(signedIn.body).object(),
                 (QJsonObject{{QStringLiteral("id"), boss.id},
                              {QStringLiteral("username"), QStringLiteral("boss")},
                              {QStringLiteral("role"), QStringLiteral("admin")}}));
        QCOMPARE(accountOf(kitchen.deviceId), boss.id);
        // An order status change through the device names the account.
        QCOMPARE(send("PUT", QStringLiteral("/api/orders/order_404/status"), kitchen.token,
                      R"({"status": "ready"})")
                     .status,
                 404);
        QCOMPARE(send("POST", QStringLiteral("/api/auth/signout"), kitchen.token, "{}").status,
                 200);
        QVERIFY(accountOf(kitchen.deviceId).isNull());

        // Ordered by rowid because the clock stands still: the entries carry no time difference
        // that could sort them.
        const QList<QVariantMap> entries =
            test::rows(m_database->database(),
                       QStringLiteral("SELECT action, details FROM audit_log ORDER BY rowid"));
        QStringList actions;
        for (const QVariantMap &entry : entries)
            actions << entry.value(QStringLiteral("action")).toString();
        // Exactly two entries: the status change answered with 404 left none, and neither did the
        // direct pairing nor the account stored through createUserNow().
        QCOMPARE(actions, (QStringList{"signedIn", "signedOut"}));
        const QJsonObject details =
            QJsonDocument::fromJson(entries.first().value(QStringLiteral("details")).toByteArray())
                .object();
        QCOMPARE(details.value(QStringLiteral("deviceId")).toString(), kitchen.deviceId);
        // The name test::pairDirectly() gives the devices it pairs.
        QCOMPARE(details.value(QStringLiteral("deviceName")).toString(),
                 QStringLiteral("test device"));
        QCOMPARE(details.value(QStringLiteral("account")).toString(), QStringLiteral("boss"));
    }

    void wrongPasswordsAreRefusedThenLimited()
    {
        addAdminAccount();
        const PairedClient kitchen = test::pairDirectly(*m_server, DeviceRole::kitchen);
        const QByteArray wrong = json({{QStringLiteral("username"), QStringLiteral("boss")},
                                       {QStringLiteral("password"), QStringLiteral("guess")}});
        for (int i = 0; i < 5; ++i) {
            const KioskReply refused =
                send("POST", QStringLiteral("/api/auth/signin"), kitchen.token, wrong);
            QCOMPARE(refused.status, 401);
            QCOMPARE(refused.reason(), QStringLiteral("badCredentials"));
        }
        // The sixth attempt has the right password and is refused all the same: once the limit is
        // reached the password no longer decides. The clock has not moved, so the wait is the full
        // 60 s.
        const KioskReply blocked = send("POST", QStringLiteral("/api/auth/signin"), kitchen.token,
                                        json({{QStringLiteral("username"), QStringLiteral("boss")},
                                              {QStringLiteral("password"), kPassword}}));
        QCOMPARE(blocked.status, 429);
        QCOMPARE(blocked.header("Retry-After"), QByteArray("60"));
        QVERIFY(accountOf(kitchen.deviceId).isNull());
    }

    void anAccountSwitchedOffIsSignedOutOfItsDevice_data()
    {
        QTest::addColumn<QByteArray>("change");
        QTest::newRow("switched off") << QByteArray(R"({"isActive": false})");
        // The account stays active here, but a sign-in made under the old role must not go on
        // under the new one, so it ends just as when the account is switched off.
        QTest::newRow("another role") << QByteArray(R"({"role": "restaurant"})");
    }
    void anAccountSwitchedOffIsSignedOutOfItsDevice()
    {
        QFETCH(QByteArray, change);
        addAdminAccount();
        const PairedClient admin = test::pairDirectly(*m_server, DeviceRole::admin);
        const PairedClient kitchen = test::pairDirectly(*m_server, DeviceRole::kitchen);
        const KioskReply created = send(
            "POST", QStringLiteral("/api/users"), admin.token,
            R"({"username": "ali", "email": "ali@example.test", "role": "kitchen", "password": "correct horse"})");
        QCOMPARE(created.status, 200);
        const QString ali =
            QJsonDocument::fromJson(created.body).object().value(QStringLiteral("id")).toString();
        QCOMPARE(send("POST", QStringLiteral("/api/auth/signin"), kitchen.token,
                      R"({"username": "ali", "password": "correct horse"})")
                     .status,
                 200);
        QCOMPARE(send("PUT", QStringLiteral("/api/users/") + ali, admin.token, change).status, 200);

        // The first request after the change is the one that is refused, with a reason of its own:
        // signedOut and not pairingRequired, because the pairing still holds. That refusal also
        // clears the account, so the same request passes when sent again.
        const KioskReply next =
            send("POST", QStringLiteral("/api/auth/signout"), kitchen.token, "{}");
        QCOMPARE(next.status, 401);
        QCOMPARE(next.reason(), QStringLiteral("signedOut"));
        // Signed out there: the device is served again, without an account.
        QVERIFY(accountOf(kitchen.deviceId).isNull());
        QCOMPARE(send("POST", QStringLiteral("/api/auth/signout"), kitchen.token, "{}").status,
                 200);
    }

    // The sign-in page of a device whose account was switched off: the
    // sign-in lets the old account go and answers for the one typed now.
    void aDeviceWhoseAccountWasSwitchedOffSignsInAgain()
    {
        addAdminAccount();
        const PairedClient admin = test::pairDirectly(*m_server, DeviceRole::admin);
        const PairedClient kitchen = test::pairDirectly(*m_server, DeviceRole::kitchen);
        QString ali;
        for (const char *name : {"ali", "sam"}) {
            // arg() fills in both places of %1, so the two accounts differ in name and email; a
            // shared email would be refused with 409.
            const KioskReply created =
                send("POST", QStringLiteral("/api/users"), admin.token,
                     QStringLiteral(R"({"username": "%1", "email": "%1@example.test", )"
                                    R"("role": "kitchen", "password": "correct horse"})")
                         .arg(QLatin1String(name))
                         .toUtf8());
            QCOMPARE(created.status, 200);
            // Only the first id is kept, that of the account switched off below.
            if (ali.isEmpty())
                ali = QJsonDocument::fromJson(created.body)
                          .object()
                          .value(QStringLiteral("id"))
                          .toString();
        }
        QCOMPARE(send("POST", QStringLiteral("/api/auth/signin"), kitchen.token,
                      R"({"username": "ali", "password": "correct horse"})")
                     .status,
                 200);
        QCOMPARE(
            send("PUT", QStringLiteral("/api/users/") + ali, admin.token, R"({"isActive": false})")
                .status,
            200);

        // The old account gets badCredentials, as for a wrong password, and not the signedOut
        // other routes would give. If the sign-in were refused with signedOut, the page could not
        // be used to get in again.
        QCOMPARE(send("POST", QStringLiteral("/api/auth/signin"), kitchen.token,
                      R"({"username": "ali", "password": "correct horse"})")
                     .reason(),
                 QStringLiteral("badCredentials"));
        const KioskReply other = send("POST", QStringLiteral("/api/auth/signin"), kitchen.token,
                                      R"({"username": "sam", "password": "correct horse"})");
        QCOMPARE(other.status, 200);
        QCOMPARE(QJsonDocument::fromJson(other.body).object().value(QStringLiteral("username")),
                 QJsonValue(QStringLiteral("sam")));
        QVERIFY(!accountOf(kitchen.deviceId).isNull());
    }

    void accountsThroughTheApi()
    {
        const User boss = addAdminAccount();
        const PairedClient admin = test::pairDirectly(*m_server, DeviceRole::admin);
        const QByteArray ali =
            R"({"username": "ali", "email": "ali@example.test", "role": "kitchen", "restaurantId": "restaurant_1", "password": "correct horse"})";
        const KioskReply created = send("POST", QStringLiteral("/api/users"), admin.token, ali);
        QCOMPARE(created.status, 200);
        const QJsonObject stored = QJsonDocument::fromJson(created.body).object();
        QCOMPARE(stored.value(QStringLiteral("username")).toString(), QStringLiteral("ali"));
        QCOMPARE(stored.value(QStringLiteral("restaurantId")).toString(),
                 QStringLiteral("restaurant_1"));
        QCOMPARE(stored.value(QStringLiteral("isActive")).toBool(), true);
        QCOMPARE(stored.value(QStringLiteral("createdAt")).toString(), iso_time::format(kStart));
        QVERIFY(!stored.contains(QStringLiteral("password")));
        const QString id = stored.value(QStringLiteral("id")).toString();

        // The same body again: the username and the email are both taken. The next request changes
        // only the username and is refused too, so the email has to be unique by itself.
        QCOMPARE(send("POST", QStringLiteral("/api/users"), admin.token, ali).status, 409);
        QCOMPARE(
            send(
                "POST", QStringLiteral("/api/users"), admin.token,
                R"({"username": "ali2", "email": "ali@example.test", "role": "kitchen", "password": "correct horse"})")
                .status,
            409);
        // No password here and an unknown role in the next one: both are faults of the body,
        // answered 400, unlike the 409 of a clash with a stored account.
        QCOMPARE(send("POST", QStringLiteral("/api/users"), admin.token,
                      R"({"username": "sam", "email": "sam@example.test", "role": "kitchen"})")
                     .status,
                 400);
        QCOMPARE(
            send(
                "POST", QStringLiteral("/api/users"), admin.token,
                R"({"username": "sam", "email": "sam@example.test", "role": "chef", "password": "correct horse"})")
                .status,
            400);
        QCOMPARE(
            send("PUT", QStringLiteral("/api/users/user_404"), admin.token, R"({"role": "admin"})")
                .status,
            404);
        // The last active administrator stays one.
        QCOMPARE(send("PUT", QStringLiteral("/api/users/") + boss.id, admin.token,
                      R"({"role": "kitchen"})")
                     .status,
                 400);

        // An edit changes what it names; a new password signs in.
        const KioskReply edited =
            send("PUT", QStringLiteral("/api/users/") + id, admin.token,
                 R"({"email": "ali@other.test", "password": "new secret 1"})");
        QCOMPARE(edited.status, 200);
        const QJsonObject after = QJsonDocument::fromJson(edited.body).object();
        // Only the email and the password were sent, so the role and the username have to come
        // back as they were.
        QCOMPARE(after.value(QStringLiteral("email")).toString(), QStringLiteral("ali@other.test"));
        QCOMPARE(after.value(QStringLiteral("role")).toString(), QStringLiteral("kitchen"));
        QCOMPARE(after.value(QStringLiteral("username")).toString(), QStringLiteral("ali"));
        // Asks the account service directly, without a device, to show that the new password was
        // really stored.
        QVERIFY(
            m_server->data().signInNow(QStringLiteral("ali"), QStringLiteral("new secret 1")).ok());

        const KioskReply listed = send("GET", QStringLiteral("/api/users"), admin.token);
        QCOMPARE(listed.status, 200);
        // The administrator and the one account created: the four refused creations left nothing
        // behind.
        QCOMPARE(QJsonDocument::fromJson(listed.body).array().size(), 2);
        QVERIFY(!listed.body.contains("password"));
        // libsodium's encoded password hashes begin with $argon2, so this would catch a hash under
        // any field name.
        QVERIFY(!listed.body.contains("argon2"));

        // Each change is audited with the device that made it.
        const QList<QVariantMap> entries = test::rows(
            m_database->database(),
            QStringLiteral("SELECT details FROM audit_log WHERE action = 'accountChanged' "
                           "ORDER BY rowid"));
        // One entry for the creation and one for the edit. The refused requests are not recorded,
        // and the administrator stored directly in the setup has no entry under this action.
        QCOMPARE(entries.size(), 2);
        for (const QVariantMap &entry : entries) {
            const QJsonObject details =
                QJsonDocument::fromJson(entry.value(QStringLiteral("details")).toByteArray())
                    .object();
            QCOMPARE(details.value(QStringLiteral("deviceId")).toString(), admin.deviceId);
            QCOMPARE(details.value(QStringLiteral("deviceName")).toString(),
                     QStringLiteral("test device"));
            // Nobody is signed in on the admin device: its role alone allows the change, and the
            // entry names the device with an empty account.
            QCOMPARE(details.value(QStringLiteral("account")).toString(), QString());
            // These words are parts of the two passwords sent above, the new and the first, so
            // neither may turn up in the details.
            QVERIFY(!entry.value(QStringLiteral("details")).toString().contains("secret"));
            QVERIFY(!entry.value(QStringLiteral("details")).toString().contains("horse"));
        }
    }

    void theSignedInAccountCannotSwitchItselfOff()
    {
        const User boss = addAdminAccount();
        // With a second active administrator the rule about the last one does not apply, so the
        // 400 below can only come from the account being the one signed in on the device.
        QVERIFY(m_server->data()
                    .createUserNow(makeUser(QStringLiteral("second"), UserRole::admin), kPassword)
                    .ok());
        const PairedClient admin = test::pairDirectly(*m_server, DeviceRole::admin);
        QCOMPARE(send("POST", QStringLiteral("/api/auth/signin"), admin.token,
                      R"({"username": "boss", "password": "correct horse"})")
                     .status,
                 200);
        QCOMPARE(send("PUT", QStringLiteral("/api/users/") + boss.id, admin.token,
                      R"({"isActive": false})")
                     .status,
                 400);
        // Read from the stored account, since a 400 alone would not show that nothing was changed.
        QVERIFY(m_server->data().userNow(boss.id).value.isActive);
    }

    // ---- The public menu.

    void thePublicMenuIsOpenToAnyOrigin()
    {
        // Asked without a token, in the clear and then over TLS: the menu needs neither a pairing
        // nor an encrypted connection.
        for (const char *path : {"/api/categories", "/api/products"}) {
            const KioskReply plain = sendPlain("GET", QLatin1String(path));
            QCOMPARE(plain.status, 200);
            QCOMPARE(plain.header("Access-Control-Allow-Origin"), QByteArray("*"));
            QCOMPARE(send("GET", QLatin1String(path)).status, 200);
        }
        // The header belongs to the menu's routes and is not put on every answer: a path the
        // server does not know goes without it.
        QVERIFY(sendPlain("GET", QStringLiteral("/api/nothing"))
                    .header("Access-Control-Allow-Origin")
                    .isEmpty());
    }

private:
    // Sends over TLS, pinned to the certificate of the server now running. An empty token stands
    // for a device that is not paired.
    KioskReply send(const QByteArray &method, const QString &path, const QString &token = {},
                    const QByteArray &body = {})
    {
        return test::kioskRequest(*m_manager, kHost, m_server->serverPort(), method, path,
                                  m_server->certificate().certificate(), token, body);
    }
    // The same request to the same port with a null certificate, which is how kioskRequest() is
    // told to go in the clear.
    KioskReply sendPlain(const QByteArray &method, const QString &path, const QString &token = {},
                         const QByteArray &body = {})
    {
        return test::kioskRequest(*m_manager, kHost, m_server->serverPort(), method, path,
                                  QSslCertificate(), token, body);
    }

    // The email is made from the name, so accounts with different names do not clash on it. The id
    // is left alone; callers take it from the account createUserNow() returns.
    static User makeUser(const QString &name, UserRole role)
    {
        User user;
        user.username = name;
        user.email = name + QStringLiteral("@example.test");
        user.role = role;
        return user;
    }
    // Stores the account without the HTTP routes, so a case needs no admin device first and gets
    // no audit entry it did not ask for.
    User addAdminAccount()
    {
        const auto stored = m_server->data().createUserNow(
            makeUser(QStringLiteral("boss"), UserRole::admin), kPassword);
        // QVERIFY cannot be used here, as it returns without a value on failure. qFatal() ends the
        // whole program instead, before a case goes on with an account that does not exist.
        if (!stored.ok())
            qFatal("account not stored: %s", qPrintable(stored.reason));
        return stored.value;
    }
    // Reads the column itself and not an answer of the server. The result is null when no account
    // is signed in on the device.
    QVariant accountOf(const QString &deviceId)
    {
        return test::scalar(m_database->database(),
                            QStringLiteral("SELECT account_id FROM paired_devices WHERE id = ?"),
                            {deviceId});
    }

    // Members are destroyed in the reverse of this order, the same one cleanup() follows, so a new
    // member has to stand after whatever it uses.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<DatabaseService> m_database;
    std::unique_ptr<KioskServer> m_server;
    std::unique_ptr<QNetworkAccessManager> m_manager;
};

// Gives the cases a QCoreApplication, whose event loop the network classes need, without a
// display.
QTEST_GUILESS_MAIN(KioskTrustTest)
#include "tst_kiosk_trust.moc"
