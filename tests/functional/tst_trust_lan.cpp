// Trust on a real LAN: the kiosk (the program, at host 50 of a test network
// of namespaces, 198.18.71.0/24) and staff hosts that reach it over the
// network as a shop's devices would. A guest that never paired reads the
// menu and nothing else; pairing with a fresh code works once; six wrong
// codes from one host are refused with 429; each role reaches its routes
// and is refused the others; a revoked device is refused from then on.
//
// The hosts' checks run in this program, started again inside their
// namespace (VELMO_TRUST_LAN_ROLE); each prints a line per check ("ok ..."
// or "FAIL ...") and the outcome is read here. Needs root and iproute2;
// skips with the reason otherwise. Every run makes namespaces of its own
// names and removes them whatever happens.

#include "services/trust/access_guard.h"
#include "support/paired_client.h"
#include "support/test_lan.h"
#include "support/test_process.h"
#include "support/test_support.h"
#include "support/tls_client.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstring>

using namespace velmo;
using test::KioskReply;

namespace {

const char *const kRoleVariable = "VELMO_TRUST_LAN_ROLE";
const char *const kKioskVariable = "VELMO_TRUST_LAN_KIOSK";
const char *const kCodesVariable = "VELMO_TRUST_LAN_CODES";
const QString kSubnet = QStringLiteral("198.18.71");
constexpr int kKioskHost = 50;

void say(const QString &line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

struct Route
{
    const char *method;
    const char *path;
    const char *body; // nullptr: none
    // The roles served: k kitchen, r restaurant, b board (the pickup screen), c counter, a
    // admin.
    const char *roles = "a";
};

// Every guarded route of the kiosk, with a body it takes.
const Route kGuarded[] = {
    {"GET", "/api/orders", nullptr, "krca"},
    {"GET", "/api/orders/open", nullptr, "krbca"},
    {"GET", "/api/orders/changes", nullptr, "krbca"},
    {"GET", "/api/promotions", nullptr},
    {"GET", "/api/barcode?code=55555", nullptr},
    {"GET", "/api/statistics?period=today", nullptr, "ra"},
    {"GET", "/api/pictures/file?path=/etc/hostname", nullptr, "krca"},
    {"GET", "/api/pictures/picture_1_0123abcd.png", nullptr},
    {"GET", "/api/restaurant", nullptr, "rca"},
    {"GET", "/api/sync", nullptr},
    {"GET", "/api/devices", nullptr},
    {"GET", "/api/users", nullptr},
    {"POST", "/api/orders", "{}"},
    {"POST", "/api/products", R"({"id": "prod_x", "nameFr": "X", "price": 1, "categoryId": "c"})"},
    {"POST", "/api/categories", R"({"id": "cat_x", "nameFr": "X"})"},
    {"POST", "/api/products/availability", R"({"id": "prod_x", "isAvailable": false})"},
    {"POST", "/api/products/delete", R"({"id": "prod_none"})"},
    {"POST", "/api/categories/delete", R"({"id": "cat_none"})"},
    {"POST", "/api/promotions/usage", R"({"promotionId": "promo_none"})"},
    {"POST", "/api/promotions/switch", R"({"id": "promo_none", "isActive": true})"},
    {"POST", "/api/promotions/delete", R"({"id": "promo_none"})"},
    {"POST", "/api/restaurant", R"({"name": "Chez Velmo"})"},
    {"POST", "/api/sync/resend", "{}"},
    {"POST", "/api/devices/revoke", R"({"id": "device_none"})"},
    {"POST", "/api/users", R"({"username": "x", "role": "kitchen"})"},
    {"PUT", "/api/users/user_none", R"({"email": "x@example.test"})"},
    {"PUT", "/api/orders/order_none/status", R"({"status": "ready"})", "kca"},
    {"POST", "/api/auth/signin", R"({"username": "nobody", "password": "nothing at all"})", "krca"},
    {"POST", "/api/auth/signout", "{}", "krca"},
};

QString routeName(const Route &route)
{
    return QLatin1String(route.method) + u' ' + QLatin1String(route.path);
}

// ---- The hosts' checks, inside their namespaces --------------------------------

class Host
{
public:
    Host() : m_kiosk(QString::fromLocal8Bit(qgetenv(kKioskVariable))) {}

    // The certificate the kiosk shows, trusted on first use as a staff
    // device does.
    bool readCertificate()
    {
        m_pinned = test::certificateAt(m_kiosk, 8080);
        return check(!m_pinned.isNull(), QStringLiteral("the kiosk shows a certificate"));
    }

    KioskReply tls(const Route &route, const QString &token = {})
    {
        return test::kioskRequest(m_manager, m_kiosk, 8080, route.method,
                                  QString::fromLatin1(route.path), m_pinned, token,
                                  route.body ? QByteArray(route.body) : QByteArray());
    }
    KioskReply plain(const Route &route, const QString &token = {})
    {
        return test::kioskRequest(m_manager, m_kiosk, 8080, route.method,
                                  QString::fromLatin1(route.path), QSslCertificate(), token,
                                  route.body ? QByteArray(route.body) : QByteArray());
    }

    // POST /api/pair with `code`.
    KioskReply pair(const QString &code, DeviceRole role)
    {
        const QByteArray body =
            QJsonDocument(QJsonObject{{QStringLiteral("code"), code},
                                      {QStringLiteral("name"),
                                       QStringLiteral("Poste ") + deviceRoleName(role)},
                                      {QStringLiteral("role"), deviceRoleName(role)}})
                .toJson(QJsonDocument::Compact);
        const Route route{"POST", "/api/pair", body.constData()};
        return tls(route);
    }

    // A refusal of the guard: the status, an error text and the reason.
    bool refused(const KioskReply &reply, int status, const QString &reason, const QString &what)
    {
        const QJsonObject body = QJsonDocument::fromJson(reply.body).object();
        return check(
            reply.status == status && !body.value(QStringLiteral("error")).toString().isEmpty() &&
                (reason.isEmpty() || body.value(QStringLiteral("reason")).toString() == reason),
            what + QStringLiteral(": %1 %2")
                       .arg(reply.status)
                       .arg(QString::fromUtf8(reply.body.left(200))));
    }

    bool check(bool ok, const QString &what)
    {
        say((ok ? QStringLiteral("ok ") : QStringLiteral("FAIL ")) + what);
        m_failed = m_failed || !ok;
        return ok;
    }
    int exitCode() const { return m_failed ? 1 : 0; }

private:
    QHostAddress m_kiosk;
    QSslCertificate m_pinned;
    QNetworkAccessManager m_manager;
    bool m_failed = false;
};

// Never paired: the menu, and 401 with an error object everywhere else.
int runGuest()
{
    Host host;
    if (!host.readCertificate())
        return 1;
    for (const char *path : {"/api/categories", "/api/products"}) {
        const Route route{"GET", path, nullptr};
        const KioskReply plain = host.plain(route);
        host.check(plain.status == 200 && QJsonDocument::fromJson(plain.body).isArray(),
                   QStringLiteral("guest reads ") + routeName(route));
        host.check(host.tls(route).status == 200,
                   QStringLiteral("guest reads over TLS ") + routeName(route));
    }
    // A token made up, sent in the clear or over TLS, is no better.
    const QString madeUp = QStringLiteral("bm90IGEgdG9rZW4gb2YgdGhpcyBraW9zaywgbWFkZSB1cA");
    for (const Route &route : kGuarded) {
        host.refused(host.plain(route), 401, QStringLiteral("tlsRequired"),
                     QStringLiteral("guest in the clear ") + routeName(route));
        host.refused(host.plain(route, madeUp), 401, QStringLiteral("tlsRequired"),
                     QStringLiteral("token in the clear ") + routeName(route));
        host.refused(host.tls(route), 401, QStringLiteral("pairingRequired"),
                     QStringLiteral("guest over TLS ") + routeName(route));
        host.refused(host.tls(route, madeUp), 401, QStringLiteral("pairingRequired"),
                     QStringLiteral("made-up token ") + routeName(route));
    }
    const Route pair{"POST", "/api/pair", R"({"code": "ABCDEFGH", "name": "x", "role": "admin"})"};
    host.refused(host.plain(pair), 401, QStringLiteral("tlsRequired"),
                 QStringLiteral("pairing in the clear"));
    return host.exitCode();
}

// Six wrong codes: five refused as such, the sixth (a right one included)
// waits.
int runGuesser()
{
    Host host;
    if (!host.readCertificate())
        return 1;
    const QStringList codes = QString::fromLatin1(qgetenv(kCodesVariable)).split(u',');
    for (int i = 1; i <= 5; ++i)
        host.refused(host.pair(QStringLiteral("ABCD%1FGH").arg(i + 1), DeviceRole::kitchen), 401,
                     QStringLiteral("badCode"), QStringLiteral("wrong code %1").arg(i));
    const KioskReply sixth = host.pair(QStringLiteral("WXYZWXYZ"), DeviceRole::kitchen);
    host.refused(sixth, 429, {}, QStringLiteral("sixth wrong code"));
    const bool retry =
        sixth.header("Retry-After").toInt() > 0 && sixth.header("Retry-After").toInt() <= 60;
    host.check(retry, QStringLiteral("Retry-After of the sixth: ") +
                          QString::fromLatin1(sixth.header("Retry-After")));
    host.refused(host.pair(codes.value(0), DeviceRole::kitchen), 429, {},
                 QStringLiteral("a right code while refused"));
    return host.exitCode();
}

// Which routes a role reaches: every guarded route tried with its token.
bool mayCall(DeviceRole role, const Route &route)
{
    return accessTo(QHttpServerRequest::Method(
                        QByteArray(route.method) == "GET"    ? QHttpServerRequest::Method::Get
                        : QByteArray(route.method) == "POST" ? QHttpServerRequest::Method::Post
                                                             : QHttpServerRequest::Method::Put),
                    QString::fromLatin1(route.path).section(u'?', 0, 0),
                    Caller{true, role}) == Access::granted;
}

// Pairs one device of each role with the codes given, checks the reuse of a
// code, each role's routes, and a revoked device.
int runStaff()
{
    Host host;
    if (!host.readCertificate())
        return 1;
    const QStringList codes = QString::fromLatin1(qgetenv(kCodesVariable)).split(u',');
    const DeviceRole roles[] = {DeviceRole::kitchen, DeviceRole::restaurant, DeviceRole::board,
                                DeviceRole::counter, DeviceRole::admin};
    QHash<DeviceRole, QString> tokens;
    QHash<DeviceRole, QString> ids;
    const QByteArray pinnedSha =
        QCryptographicHash::hash(
            test::certificateAt(QHostAddress(QString::fromLocal8Bit(qgetenv(kKioskVariable))), 8080)
                .toDer(),
            QCryptographicHash::Sha256)
            .toHex();
    for (std::size_t i = 0; i < std::size(roles); ++i) {
        const KioskReply paired = host.pair(codes.value(i), roles[i]);
        const QJsonObject answer = QJsonDocument::fromJson(paired.body).object();
        host.check(paired.status == 200 &&
                       !answer.value(QStringLiteral("token")).toString().isEmpty(),
                   QStringLiteral("pairs as ") + deviceRoleName(roles[i]));
        host.check(answer.value(QStringLiteral("certificateSha256")).toString().toLatin1() ==
                       pinnedSha,
                   QStringLiteral("the answer names the certificate shown"));
        tokens.insert(roles[i], answer.value(QStringLiteral("token")).toString());
        ids.insert(roles[i], answer.value(QStringLiteral("deviceId")).toString());
    }
    host.refused(host.pair(codes.value(0), DeviceRole::admin), 401, QStringLiteral("badCode"),
                 QStringLiteral("a used code"));

    for (DeviceRole role : roles) {
        for (const Route &route : kGuarded) {
            // Not the revocation of a device of the test.
            const KioskReply reply = host.tls(route, tokens.value(role));
            const QString what = deviceRoleName(role) + u' ' + routeName(route);
            // Served: the route itself answered (a sign-in with a wrong
            // password is its own 401), not the guard.
            const QString reason = reply.reason();
            const bool guarded = reply.status == 403 ||
                                 (reply.status == 401 && reason != QLatin1String("badCredentials"));
            if (mayCall(role, route))
                host.check(!guarded && reply.status != 0,
                           what + QStringLiteral(" is served: %1").arg(reply.status));
            else
                host.refused(reply, 403, QStringLiteral("forbidden"),
                             what + QStringLiteral(" refused"));
        }
    }

    // The admin revokes the kitchen: its token is refused from then on.
    const QByteArray revoke =
        QJsonDocument(QJsonObject{{QStringLiteral("id"), ids.value(DeviceRole::kitchen)}})
            .toJson(QJsonDocument::Compact);
    const Route revokeRoute{"POST", "/api/devices/revoke", revoke.constData()};
    host.check(host.tls(revokeRoute, tokens.value(DeviceRole::admin)).status == 200,
               QStringLiteral("the admin revokes the kitchen"));
    const Route open{"GET", "/api/orders/open", nullptr};
    host.refused(host.tls(open, tokens.value(DeviceRole::kitchen)), 401,
                 QStringLiteral("pairingRequired"), QStringLiteral("the revoked kitchen"));
    host.check(host.tls(open, tokens.value(DeviceRole::counter)).status == 200,
               QStringLiteral("the counter is still served"));
    const KioskReply devices =
        host.tls({"GET", "/api/devices", nullptr}, tokens.value(DeviceRole::admin));
    host.check(QJsonDocument::fromJson(devices.body).array().size() == 4,
               QStringLiteral("four devices left in the list"));
    return host.exitCode();
}

} // namespace

class TestTrustLan : public QObject
{
    Q_OBJECT

private slots:
    void aGuestSeesTheMenuOnlyAndPairedRolesTheirRoutes()
    {
        test::TestLan lan(kSubnet, QStringLiteral("vtr"));
        if (const QString reason = lan.start(); !reason.isEmpty())
            QSKIP(qPrintable(reason));
        const QString error = lan.addHosts({kKioskHost, 60, 61, 62});
        QVERIFY2(error.isEmpty(), qPrintable(error));

        QTemporaryDir data;
        QVERIFY(data.isValid());
        const QString kioskData = data.filePath(QStringLiteral("kiosk"));
        QProcess &kiosk =
            lan.run(kKioskHost, QStringLiteral(VELMO_EXECUTABLE), {},
                    test::lanKioskEnvironment(QStringLiteral("borne-trust"), kioskData));
        QString output;
        QVERIFY2(test::waitForOutput(kiosk, QStringLiteral("Kiosk server started on port 8080"),
                                     output, 30000),
                 qPrintable(output));

        // Codes made by the console command on the kiosk's files while it
        // runs.
        QStringList codes;
        for (int i = 0; i < 6; ++i) {
            QProcessEnvironment console = QProcessEnvironment::systemEnvironment();
            console.remove(QStringLiteral("QT_QPA_PLATFORM"));
            console.insert(QStringLiteral("VELMO_DATA_DIR"), kioskData);
            console.insert(QStringLiteral("VELMO_SCAN_SUBNETS"), QStringLiteral("127.0.0"));
            const test::Run made = test::runProgram(QStringLiteral(VELMO_EXECUTABLE),
                                                    {QStringLiteral("--pairing-code")}, console);
            QCOMPARE(made.exitCode, 0);
            codes << made.out.trimmed().section(u'\n', -1).trimmed();
        }

        const auto runHost = [&](int hostNumber, const char *role) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(kRoleVariable), QString::fromLatin1(role));
            environment.insert(QString::fromLatin1(kKioskVariable), lan.address(kKioskHost));
            environment.insert(QString::fromLatin1(kCodesVariable), codes.join(u','));
            QProcess &process =
                lan.run(hostNumber, QCoreApplication::applicationFilePath(), {}, environment);
            const bool ended = process.waitForFinished(120000);
            const QString lines = QString::fromUtf8(process.readAllStandardOutput());
            qInfo().noquote() << lines.trimmed();
            return std::pair{ended && process.exitCode() == 0, lines};
        };

        const auto [guestOk, guest] = runHost(60, "guest");
        QVERIFY2(guestOk, qPrintable(guest));
        // The certificate, the menu twice two ways, four ways per guarded
        // route, the pairing in the clear.
        const QStringList checks =
            guest.split(u'\n').filter(QRegularExpression(QStringLiteral("^ok ")));
        QCOMPARE(checks.size(), 1 + 4 + 4 * qsizetype(std::size(kGuarded)) + 1);

        const auto [guesserOk, guesser] = runHost(62, "guesser");
        QVERIFY2(guesserOk, qPrintable(guesser));

        const auto [staffOk, staff] = runHost(61, "staff");
        QVERIFY2(staffOk, qPrintable(staff));
        QVERIFY(!staff.contains(QLatin1String("FAIL")));
    }
};

int main(int argc, char *argv[])
{
    const QByteArray role = qgetenv(kRoleVariable);
    if (!role.isEmpty()) {
        QCoreApplication app(argc, argv);
        if (role == "guest")
            return runGuest();
        if (role == "guesser")
            return runGuesser();
        return runStaff();
    }
    QCoreApplication app(argc, argv);
    TestTrustLan test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_trust_lan.moc"
