// The restaurant settings page's controller on the staff data: the files
// it takes as the banner or the logo, the record and its pictures saved on
// a real kiosk (and on this device's own stores when it has no kiosk),
// "saved" only once the kiosk answered, a picture sent once across a
// refused save, another kiosk read again, and a kiosk that does not answer
// while nothing is kept on this device.

#include "fakes/fake_kiosk_http.h"
#include "platform/clock.h"
#include "platform/settings_store.h"
#include "screens/admin/restaurant_settings_controller.h"
#include "services/database/database_service.h"
#include "services/network/http_client_service.h"
#include "services/network/kiosk_server.h"
#include "services/restaurant/restaurant_settings_store.h"
#include "services/staff/kiosk_staff_data.h"
#include "services/staff/local_staff_data.h"
#include "services/staff/staff_data_service.h"
#include "support/staff_places.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace velmo;

namespace {

// Encodes a plain dark green picture in memory, so the cases need no picture files beside them.
// The format alone decides what the bytes are; the name a case later gives the file has no part in
// it.
QByteArray pictureBytes(const char *format, int width = 32, int height = 16)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A QBuffer has no file name whose suffix could tell the format, so it has to be passed.
    image.save(&buffer, format);
    return bytes;
}

// The text part of a form as the page hands it to save(). Only the name varies, which lets a case
// tell one save from another; pictures are not in it, they go through choosePicture().
QVariantMap fields(const QString &name)
{
    return {{QStringLiteral("name"), name},
            {QStringLiteral("address"), QStringLiteral("5 rue Didouche")},
            {QStringLiteral("phone"), QStringLiteral("+213 21 00 00 00")},
            {QStringLiteral("email"), QStringLiteral("contact@velmo.test")},
            {QStringLiteral("description"), QStringLiteral("Burgers")}};
}

} // namespace

// Every case starts from an empty directory, its own settings file and new staff places. The cases
// differ in what they put behind the controller: this device's stores, a real kiosk, a fake one
// with scripted answers, or a StaffDataService holding both a kiosk and the local stores.
class TestAdminSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pictureFilesTaken_data();
    void pictureFilesTaken();
    void savedWithPictures_data();
    void savedWithPictures();
    void savedOnlyOnceConfirmed();
    void pictureSentOnceAcrossARefusal();
    void anotherKioskIsReadAgain();
    void unreachableKioskKeepsNothingHere();

private:
    QString write(const QString &name, const QByteArray &bytes);
    void loaded(RestaurantSettingsController &controller);

    std::unique_ptr<QTemporaryDir> m_dir;
    // The device's own stores; a kiosk only where a case starts one.
    std::unique_ptr<test::StaffPlaces> m_places;
};

// The order matters: the directory has to exist before the settings file is opened in it, and the
// settings are moved there before the places are built, so that what a case saves stays inside the
// directory.
void TestAdminSettings::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    SettingsStore::instance().reopen(m_dir->filePath(QStringLiteral("settings.ini")));
    m_places = std::make_unique<test::StaffPlaces>(m_dir->path());
}

// Undoes init() backwards. The places go first because they were built on the directory, then the
// settings leave their file in it, and only then is the directory deleted with its contents.
void TestAdminSettings::cleanup()
{
    m_places.reset();
    SettingsStore::instance().reopen();
    m_dir.reset();
}

// Gives the full path, or an empty string when the file cannot be opened or not all bytes were
// accepted. The QFile is closed as the function returns, so the caller can have the path read at
// once.
QString TestAdminSettings::write(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

// Runs the event loop until the read started by load() is over, 5 seconds at most. The end of
// loading is not success: a read without an answer ends too, with isLoaded() false. A timeout
// marks the case as failed but returns only from this helper, so the caller's next lines still
// run.
void TestAdminSettings::loaded(RestaurantSettingsController &controller)
{
    QTRY_VERIFY_WITH_TIMEOUT(!controller.isLoading(), 5000);
}

// Which files are taken as a picture: by what their bytes decode as, 5 MiB
// at most, whatever their name says.
void TestAdminSettings::pictureFilesTaken_data()
{
    // Qt Test runs a _data function before init(), so m_dir does not exist here. The rows
    // therefore hold names and bytes, and the case itself writes the files. An empty error means
    // that the file is taken.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");

    const QByteArray png = pictureBytes("PNG");
    QTest::newRow("PNG") << "logo.png" << png << "";
    QTest::newRow("JPEG named .png") << "photo.png" << pictureBytes("JPEG") << "";
    QTest::newRow("BMP") << "logo.bmp" << pictureBytes("BMP") << "";
    QTest::newRow("text") << "notes.png" << QByteArray("not a picture at all")
                          << "Logo is not a picture (PNG, JPEG, WebP, GIF or BMP)";
    // The first half still begins with the PNG signature, so a check of the leading bytes alone
    // would take it; decoding the picture is what refuses it.
    QTest::newRow("PNG cut short") << "cut.png" << png.left(png.size() / 2)
                                   << "Logo is not a picture (PNG, JPEG, WebP, GIF or BMP)";
    // BMP is used because it is stored uncompressed: 1600 x 1200 pixels at 3 bytes are 5,760,000
    // bytes, above the 5,242,880 of 5 MiB. A single colour as PNG would shrink to far less. The
    // picture is valid, so only its size can refuse it.
    QByteArray large = pictureBytes("BMP", 1600, 1200); // about 5.8 MB
    QVERIFY(large.size() > RestaurantSettingsController::kMaxPictureBytes);
    QTest::newRow("over 5 MiB") << "large.bmp" << large << "Logo is too large (5 MiB at most)";
    // The empty name stands for a file that is never written. The error is only the beginning of
    // the message, as the path is not known yet.
    QTest::newRow("missing") << "" << QByteArray() << "Logo not found: ";
}

void TestAdminSettings::pictureFilesTaken()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);

    RestaurantSettingsController controller(&m_places->local());
    controller.load();
    loaded(controller);
    const QString path =
        name.isEmpty() ? m_dir->filePath(QStringLiteral("gone.png")) : write(name, bytes);
    // An empty path means that the file could not be written; stopping here keeps that from
    // passing for a refusal by the controller.
    QVERIFY(!path.isEmpty());
    const QString answer = controller.choosePicture(QStringLiteral("logo"), path);
    // For the missing file the message ends with the path asked for: "Logo not found: " followed
    // by the full path of gone.png.
    QCOMPARE(answer, name.isEmpty() ? error + path : error);
    QCOMPARE(controller.hasLogo(), error.isEmpty());
    // A file that is taken is shown from where it lies, before any save; a refused one leaves no
    // source at all.
    QCOMPARE(controller.logoSource(), error.isEmpty() ? QUrl::fromLocalFile(path) : QUrl());
    QVERIFY(!controller.hasBanner());
}

void TestAdminSettings::savedWithPictures_data()
{
    QTest::addColumn<bool>("onKiosk");
    QTest::newRow("local") << false;
    QTest::newRow("kiosk") << true;
}

// The record and both pictures reach the store; the record carries the
// store's paths, and a reopened page shows the pictures from there.
void TestAdminSettings::savedWithPictures()
{
    QFETCH(bool, onKiosk);
    if (onKiosk)
        QVERIFY(m_places->startKiosk());
    // Taken after the kiosk was started, so that the data and the folder are those of the place
    // the row names.
    StaffData *data = &m_places->data();
    const QString folder = m_places->picturesDirectory();

    RestaurantSettingsController controller(data);
    controller.load();
    loaded(controller);
    QVERIFY(controller.isLoaded());
    QCOMPARE(controller.isLocalData(), !onKiosk);
    QCOMPARE(controller.record().value(QStringLiteral("name")).toString(),
             RestaurantSettings::formDefaults().name);
    QCOMPARE(controller.choosePicture(QStringLiteral("banner"),
                                      write(QStringLiteral("banner.png"), pictureBytes("PNG"))),
             QString());
    QCOMPARE(controller.choosePicture(QStringLiteral("logo"),
                                      write(QStringLiteral("logo.jpg"), pictureBytes("JPEG"))),
             QString());
    QSignalSpy saved(&controller, &RestaurantSettingsController::saved);
    QSignalSpy failed(&controller, &RestaurantSettingsController::failed);
    QVERIFY(controller.save(fields(QStringLiteral("Chez Velmo"))));
    // Waiting for the sum lets a failure end the wait at once instead of using up the 5 seconds;
    // the next check then shows its message.
    QTRY_COMPARE_WITH_TIMEOUT(saved.count() + failed.count(), 1, 5000);
    // The message may be evaluated even when the check passes, so at(0) is reached only if there
    // is a failure to read.
    QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.at(0).at(0).toString()));
    QCOMPARE(saved.at(0).at(0).toString(), QStringLiteral("Settings saved successfully!"));

    // Read from the store directly rather than through the controller, which could still be
    // holding the values it was given.
    const RestaurantSettings stored = restaurant_settings::load();
    QCOMPARE(stored.name, QStringLiteral("Chez Velmo"));
    QCOMPARE(stored.address, QStringLiteral("5 rue Didouche"));
    for (const QString &path : {stored.bannerImage, stored.logoImage}) {
        QVERIFY2(QFileInfo(path).absolutePath() == QDir(folder).absolutePath(), qPrintable(path));
        QVERIFY(QFile::exists(path));
    }
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("restaurant"))));

    // No picture was chosen in this second controller, so whatever it shows has come from the
    // store.
    RestaurantSettingsController reopened(data);
    reopened.load();
    loaded(reopened);
    QCOMPARE(reopened.record().value(QStringLiteral("bannerImage")).toString(), stored.bannerImage);
    QCOMPARE(reopened.bannerSource(), data->pictureUrl(stored.bannerImage));
    QVERIFY(!reopened.bannerSource().isEmpty());
    // The kiosk's pictures come over the device's pinned link.
    QCOMPARE(reopened.bannerSource().scheme(),
             onKiosk ? QStringLiteral("https") : QStringLiteral("file"));
}

// A kiosk that answers late: nothing is said until it did.
void TestAdminSettings::savedOnlyOnceConfirmed()
{
    test::FakeKioskHttp fake;
    QVERIFY(fake.listen());
    fake.setAnswer("GET", "/api/restaurant", 200, R"({"name": "Kiosk"})");
    fake.setAnswer("POST", "/api/restaurant", 200, R"({"success": true})");
    // The 300 ms leave a window in which the save is still under way, for the checks that follow
    // save().
    fake.setDelayMs("/api/restaurant", 300);
    // The port goes first, so that it is already right when the address changes.
    m_places->client().setPort(fake.port());
    m_places->client().setKioskIp(QStringLiteral("127.0.0.1"));

    RestaurantSettingsController controller(&m_places->kiosk());
    controller.load();
    loaded(controller);
    QSignalSpy saved(&controller, &RestaurantSettingsController::saved);
    QVERIFY(controller.save(fields(QStringLiteral("Late"))));
    QVERIFY(controller.isSaving());
    // A save during another one is refused by the return value and is not queued; the request
    // count at the end confirms it.
    QVERIFY(!controller.save(fields(QStringLiteral("Again"))));
    // The event loop has not run since save(), so this shows that save() itself announces nothing.
    QCOMPARE(saved.count(), 0);
    QVERIFY(saved.wait(5000));
    QVERIFY(!controller.isSaving());
    // One GET from load() and one POST from the first save. A third request would mean that
    // "Again" was sent.
    QCOMPARE(fake.requestCount("/api/restaurant"), 2);
}

// The kiosk takes the picture but refuses the record: the second save sends
// the record only, with the path the kiosk gave the picture.
void TestAdminSettings::pictureSentOnceAcrossARefusal()
{
    test::FakeKioskHttp fake;
    QVERIFY(fake.listen());
    fake.setAnswer("GET", "/api/restaurant", 200, R"({"name": "Kiosk"})");
    fake.setAnswer("POST", "/api/pictures", 200,
                   R"({"success": true, "imageUrl": "/kiosk/pictures/picture_1_0a0b0c0d.png"})");
    fake.setAnswer("POST", "/api/restaurant", 500, R"({"error": "disk full"})");
    m_places->client().setPort(fake.port());
    m_places->client().setKioskIp(QStringLiteral("127.0.0.1"));

    RestaurantSettingsController controller(&m_places->kiosk());
    controller.load();
    loaded(controller);
    QCOMPARE(controller.choosePicture(QStringLiteral("banner"),
                                      write(QStringLiteral("banner.png"), pictureBytes("PNG"))),
             QString());
    QSignalSpy failed(&controller, &RestaurantSettingsController::failed);
    QVERIFY(controller.save(fields(QStringLiteral("Kiosk"))));
    QVERIFY(failed.wait(5000));
    // The reason is the "error" text of the kiosk's answer, put after the page's own words.
    QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Error saving settings: disk full"));

    // Only the answer for the record changes. A second upload would still succeed, so just the
    // request count below can reveal it.
    fake.setAnswer("POST", "/api/restaurant", 200, R"({"success": true})");
    QSignalSpy saved(&controller, &RestaurantSettingsController::saved);
    // The banner is not chosen again: the controller has to have kept the path from the upload of
    // the failed save.
    QVERIFY(controller.save(fields(QStringLiteral("Kiosk"))));
    QVERIFY(saved.wait(5000));
    QCOMPARE(fake.requestCount("/api/pictures"), 1);
    const auto requests = fake.requests();
    const QJsonObject record = QJsonDocument::fromJson(requests.constLast().body).object();
    QCOMPARE(requests.constLast().path, QByteArray("/api/restaurant"));
    QCOMPARE(record.value(QStringLiteral("bannerImage")).toString(),
             QStringLiteral("/kiosk/pictures/picture_1_0a0b0c0d.png"));
    QCOMPARE(record.value(QStringLiteral("name")).toString(), QStringLiteral("Kiosk"));
}

// Another kiosk address: that kiosk's record is read.
void TestAdminSettings::anotherKioskIsReadAgain()
{
    test::FakeKioskHttp first;
    test::FakeKioskHttp second;
    QVERIFY(first.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    if (!second.listen(QHostAddress(QStringLiteral("127.0.0.2")), first.port()))
        QSKIP("127.0.0.2 cannot take the first kiosk's port");
    first.setAnswer("GET", "/api/restaurant", 200, R"({"name": "First"})");
    second.setAnswer("GET", "/api/restaurant", 200, R"({"name": "Second"})");
    m_places->client().setPort(first.port());
    m_places->client().setKioskIp(QStringLiteral("127.0.0.1"));

    RestaurantSettingsController controller(&m_places->kiosk());
    controller.load();
    loaded(controller);
    QCOMPARE(controller.record().value(QStringLiteral("name")).toString(), QStringLiteral("First"));
    // There is no load() after this: the change of address alone has to start the new read.
    m_places->client().setKioskIp(QStringLiteral("127.0.0.2"));
    QTRY_COMPARE_WITH_TIMEOUT(controller.record().value(QStringLiteral("name")).toString(),
                              QStringLiteral("Second"), 5000);
}

// A device given a kiosk that stops answering after the read: the save
// says nothing was stored, and this device's settings and pictures stay as
// they were.
void TestAdminSettings::unreachableKioskKeepsNothingHere()
{
    // Held by pointer so that the kiosk can be taken away in the middle of the case.
    auto fake = std::make_unique<test::FakeKioskHttp>();
    QVERIFY(fake->listen());
    fake->setAnswer("GET", "/api/restaurant", 200, R"({"name": "Kiosk"})");
    m_places->client().setPort(fake->port());
    m_places->client().setKioskIp(QStringLiteral("127.0.0.1"));
    // The service is given the local stores as well, so a save could end up there; the checks
    // after the failure show that it does not.
    StaffDataService service(m_places->kiosk(), m_places->local());

    RestaurantSettingsController controller(&service);
    QSignalSpy reads(&controller, &RestaurantSettingsController::kioskRead);
    controller.load();
    loaded(controller);
    QCOMPARE(reads.count(), 1);
    QCOMPARE(reads.at(0).at(0).toBool(), true);
    QVERIFY(!controller.isLocalData());
    QCOMPARE(controller.choosePicture(QStringLiteral("logo"),
                                      write(QStringLiteral("logo.png"), pictureBytes("PNG"))),
             QString());
    fake.reset(); // nothing answers any more

    QSignalSpy failed(&controller, &RestaurantSettingsController::failed);
    QSignalSpy saved(&controller, &RestaurantSettingsController::saved);
    // True means only that the save was started. That it stored nothing is known later, through
    // failed().
    QVERIFY(controller.save(fields(QStringLiteral("Lost"))));
    QVERIFY(failed.wait(5000));
    QCOMPARE(failed.at(0).at(0).toString(),
             QStringLiteral("Borne injoignable : rien n'a été enregistré"));
    QCOMPARE(saved.count(), 0);
    QCOMPARE(SettingsStore::instance().contains(QStringLiteral("restaurant/name")), false);
    QVERIFY(!QDir(m_places->local().pictures().directory()).exists());
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("restaurant"))));

    // A read that gets no answer leaves a form that cannot be saved.
    controller.load();
    loaded(controller);
    // kioskRead came once for each load(): true for the first, which was answered, and false for
    // this one.
    QCOMPARE(reads.count(), 2);
    QCOMPARE(reads.at(1).at(0).toBool(), false);
    QVERIFY(!controller.isLoaded());
    // Refused at once, unlike the save above, which was accepted because a read had succeeded
    // before it.
    QVERIFY(!controller.save(fields(QStringLiteral("Lost"))));
}

// No window system is needed: the event loop of a core application serves the network and the
// waits, and QImage works without a screen.
QTEST_GUILESS_MAIN(TestAdminSettings)
#include "tst_admin_settings.moc"
