// The promotions page's controller on the staff data, over both
// implementations (this device's own database, and a real kiosk server on
// loopback through the client): the days a promotion runs, the codes the
// store gives it, a new kiosk read again, and a kiosk that does not answer
// while this device's own database stays untouched.

#include "models/iso_time.h"
#include "platform/clock.h"
#include "platform/settings_store.h"
#include "screens/admin/promotions_management_controller.h"
#include "services/database/database_service.h"
#include "services/network/http_client_service.h"
#include "services/network/kiosk_server.h"
#include "services/staff/kiosk_staff_data.h"
#include "services/staff/local_staff_data.h"
#include "services/staff/staff_data_service.h"
#include "support/paired_client.h"
#include "support/staff_places.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace velmo;

namespace {

const QDateTime kMorning(QDate(2026, 5, 12), QTime(9, 30));

// A form for the days `start` and `end`, as the date pickers give them.
QVariantMap formFor(const QString &name, const QString &start, const QString &end)
{
    return {{QStringLiteral("name"), name},
            {QStringLiteral("description"), QStringLiteral("d")},
            {QStringLiteral("type"), QStringLiteral("percentage")},
            {QStringLiteral("value"), QStringLiteral("10")},
            {QStringLiteral("usageLimit"), QString()},
            {QStringLiteral("scope"), QStringLiteral("universal")},
            {QStringLiteral("productId"), QString()},
            {QStringLiteral("categoryId"), QString()},
            {QStringLiteral("startDate"), PromotionsManagementController::startOfDay(start)},
            {QStringLiteral("endDate"), PromotionsManagementController::endOfDay(end)}};
}

QVariantMap cardNamed(const PromotionsManagementController &controller, const QString &name)
{
    for (const QVariant &card : controller.promotions()) {
        if (card.toMap().value(QStringLiteral("name")).toString() == name)
            return card.toMap();
    }
    return {};
}

// A kiosk: a database file and a server on loopback.
struct Kiosk
{
    explicit Kiosk(const QString &path)
        : database(std::make_unique<DatabaseService>(path)),
          server(std::make_unique<KioskServer>(*database))
    {
    }
    std::unique_ptr<DatabaseService> database;
    std::unique_ptr<KioskServer> server;
};

} // namespace

class TestAdminPromotions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void daysRunToTheirEnd_data();
    void daysRunToTheirEnd();
    void endBeforeStartIsNotSent_data() { places(); }
    void endBeforeStartIsNotSent();
    void anotherKioskIsReadAgain();
    void unreachableKioskStoresNothingHere_data();
    void unreachableKioskStoresNothingHere();

private:
    void places();
    bool onKiosk() const;
    // The staff data of the current place.
    StaffData &data();
    DatabaseService &store() { return onKiosk() ? m_places->database() : m_places->ownDatabase(); }
    // Waits for the controller's read.
    void loaded(PromotionsManagementController &controller);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ManualClock> m_clock;
    // The device's own stores, and a kiosk of its own started for every
    // case.
    std::unique_ptr<test::StaffPlaces> m_places;
};

void TestAdminPromotions::places()
{
    test::StaffPlaces::addPlaceRows();
}

bool TestAdminPromotions::onKiosk() const
{
    return QString::fromLatin1(QTest::currentDataTag()).startsWith(QLatin1String("kiosk"));
}

void TestAdminPromotions::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    SettingsStore::instance().reopen(m_dir->filePath(QStringLiteral("settings.ini")));
    m_clock = std::make_unique<ManualClock>(kMorning);
    Clock::setInstance(m_clock.get());
    m_places = std::make_unique<test::StaffPlaces>(m_dir->path());
    QVERIFY(m_places->startKiosk());
}

void TestAdminPromotions::cleanup()
{
    m_places.reset();
    Clock::setInstance(nullptr);
    m_clock.reset();
    SettingsStore::instance().reopen();
    m_dir.reset();
}

StaffData &TestAdminPromotions::data()
{
    if (onKiosk())
        return m_places->kiosk();
    return m_places->local();
}

void TestAdminPromotions::loaded(PromotionsManagementController &controller)
{
    QTRY_VERIFY_WITH_TIMEOUT(!controller.isLoading(), 5000);
}

// `start` and `end` are the days chosen; the promotion is stored from the
// start day's 00:00 to the end day's last instant, and is valid at `at`
// when `valid`.
void TestAdminPromotions::daysRunToTheirEnd_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QDateTime>("at");
    QTest::addColumn<bool>("valid");

    const QDate day(2026, 5, 12);
    const struct
    {
        const char *tag;
        QDate start;
        QDate end;
        QDateTime at;
        bool valid;
    } cases[] = {
        {"same day, just after midnight", day, day, QDateTime(day, QTime(0, 0, 0, 1)), true},
        {"same day, at noon", day, day, QDateTime(day, QTime(12, 0)), true},
        {"same day, its last second", day, day, QDateTime(day, QTime(23, 59, 59, 500)), true},
        {"same day, the next midnight", day, day, day.addDays(1).startOfDay(), false},
        {"same day, the evening before", day, day, QDateTime(day.addDays(-1), QTime(23, 0)), false},
        {"until the 31st, late on the 31st", QDate(2026, 5, 1), QDate(2026, 5, 31),
         QDateTime(QDate(2026, 5, 31), QTime(22, 0)), true},
        {"until the 31st, on the 1st of June", QDate(2026, 5, 1), QDate(2026, 5, 31),
         QDateTime(QDate(2026, 6, 1), QTime(0, 0, 1)), false},
    };
    for (const auto &c : cases) {
        for (const char *place : {"local", "kiosk"}) {
            QTest::addRow("%s, %s", place, c.tag)
                << c.start.toString(Qt::ISODate) << c.end.toString(Qt::ISODate) << c.at << c.valid;
        }
    }
}

void TestAdminPromotions::daysRunToTheirEnd()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QDateTime, at);
    QFETCH(bool, valid);

    PromotionsManagementController controller(&data());
    QSignalSpy messages(&controller, &PromotionsManagementController::message);
    controller.load();
    loaded(controller);
    QVERIFY(controller.save(formFor(QStringLiteral("Days"), start, end), QString()).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 1, 5000);
    QCOMPARE(messages.at(0).at(1).toBool(), false);
    loaded(controller);

    const QList<QVariantMap> rows = store().getAllPromotions();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).value(QStringLiteral("start_date")).toString(),
             start + QStringLiteral("T00:00:00.000"));
    QCOMPARE(rows.at(0).value(QStringLiteral("end_date")).toString(),
             end + QStringLiteral("T23:59:59.999"));
    // The store drew the code customers type, and the card shows it.
    const QString code = rows.at(0).value(QStringLiteral("code")).toString();
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{5}$")).match(code).hasMatch(),
             qPrintable(code));
    QVERIFY(messages.at(0).at(0).toString().endsWith(code));

    m_clock->set(at);
    controller.load();
    QTRY_COMPARE_WITH_TIMEOUT(
        cardNamed(controller, QStringLiteral("Days")).value(QStringLiteral("isValid")).toBool(),
        valid, 5000);
    QCOMPARE(cardNamed(controller, QStringLiteral("Days")).value(QStringLiteral("code")), code);
}

void TestAdminPromotions::endBeforeStartIsNotSent()
{
    PromotionsManagementController controller(&data());
    QSignalSpy messages(&controller, &PromotionsManagementController::message);
    controller.load();
    loaded(controller);
    const QVariantMap errors =
        controller.save(formFor(QStringLiteral("Backwards"), QStringLiteral("2026-05-12"),
                                QStringLiteral("2026-05-11")),
                        QString());
    QCOMPARE(errors.value(QStringLiteral("endDate")).toString(),
             QStringLiteral("The end date must be on or after the start date"));
    QCOMPARE(errors.size(), 1);
    QVERIFY(!controller.isBusy());
    QTest::qWait(50);
    QCOMPARE(messages.count(), 0);
    QVERIFY(store().getAllPromotions().isEmpty());
}

// A kiosk at another address: its promotions replace the first one's
// without being asked.
void TestAdminPromotions::anotherKioskIsReadAgain()
{
    const quint16 port = m_places->server()->serverPort();
    Kiosk other(m_dir->filePath(QStringLiteral("other.db")));
    if (!other.server->startServer(QHostAddress(QStringLiteral("127.0.0.2")), port))
        QSKIP("127.0.0.2 cannot take the first kiosk's port");
    // The device is paired with that kiosk too.
    test::copyPairedDevices(m_places->database(), *other.database);
    for (auto [database, id] : {std::pair{&m_places->database(), "promo_first"},
                                std::pair{other.database.get(), "promo_other"}}) {
        Promotion promotion = PromotionsManagementController::promotionOf(formFor(
            QString::fromLatin1(id), QStringLiteral("2026-05-01"), QStringLiteral("2026-05-31")));
        promotion.id = QString::fromLatin1(id);
        promotion.createdAt = kMorning;
        promotion.updatedAt = kMorning;
        QVariantMap row = promotion.toMap();
        row.insert(QStringLiteral("code"), QStringLiteral("12345"));
        database->createPromotion(row);
    }

    PromotionsManagementController controller(&m_places->kiosk());
    controller.load();
    loaded(controller);
    QCOMPARE(controller.promotions().size(), 1);
    QCOMPARE(controller.promotions().at(0).toMap().value(QStringLiteral("id")).toString(),
             QStringLiteral("promo_first"));
    QVERIFY(!controller.isLocalData());

    m_places->client().setKioskIp(QStringLiteral("127.0.0.2"));
    QTRY_COMPARE_WITH_TIMEOUT(
        controller.promotions().value(0).toMap().value(QStringLiteral("id")).toString(),
        QStringLiteral("promo_other"), 5000);
    QCOMPARE(controller.loadError(), QString());

    // A kiosk that does not answer: the former one's promotions are not
    // shown as its own.
    m_places->client().setKioskIp(QStringLiteral("127.0.0.3"));
    QVERIFY(controller.promotions().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(controller.loadError(),
                              QStringLiteral("The kiosk did not answer: nothing was read."), 5000);
    QVERIFY(controller.promotions().isEmpty());
}

// A device given a kiosk that does not answer: every write is said to have
// stored nothing, and this device's own database gets nothing either.
void TestAdminPromotions::unreachableKioskStoresNothingHere_data()
{
    QTest::addColumn<QString>("action");
    for (const char *action : {"create", "update", "switch", "delete"})
        QTest::newRow(action) << QString::fromLatin1(action);
}

void TestAdminPromotions::unreachableKioskStoresNothingHere()
{
    QFETCH(QString, action);
    // A promotion of the device's own, from before it was given a kiosk.
    Promotion own = PromotionsManagementController::promotionOf(
        formFor(QStringLiteral("Own"), QStringLiteral("2026-05-01"), QStringLiteral("2026-05-31")));
    QVERIFY(m_places->local().createPromotionNow(own).ok());
    const QList<QVariantMap> before = m_places->ownDatabase().getAllPromotions();
    const QString id = before.at(0).value(QStringLiteral("id")).toString();

    StaffDataService service(m_places->kiosk(), m_places->local());
    PromotionsManagementController controller(&service);
    m_places->stopKiosk(); // nothing answers any more
    QSignalSpy messages(&controller, &PromotionsManagementController::message);
    const QVariantMap form =
        formFor(QStringLiteral("Sent"), QStringLiteral("2026-05-12"), QStringLiteral("2026-05-12"));
    if (action == QLatin1String("create"))
        QVERIFY(controller.save(form, QString()).isEmpty());
    else if (action == QLatin1String("update"))
        QVERIFY(controller.save(form, id).isEmpty());
    else if (action == QLatin1String("switch"))
        controller.toggle(id, true);
    else
        controller.remove(id);
    QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 1, 5000);
    QCOMPARE(messages.at(0).at(0).toString(),
             QStringLiteral("Borne injoignable : rien n'a été enregistré"));
    QCOMPARE(messages.at(0).at(1).toBool(), true);
    QVERIFY(!controller.isLocalData());
    QCOMPARE(m_places->ownDatabase().getAllPromotions(), before);
}

QTEST_GUILESS_MAIN(TestAdminPromotions)
#include "tst_admin_promotions.moc"
