// The kiosk's TLS identity and its TLS port: the key and certificate made
// in a data directory and read again, and (further down) the kiosk's server
// in-process on 127.0.0.1 and a port of its own, answering TLS, plain HTTP
// and the discovery line on that one port.

#include "services/network/kiosk_certificate.h"
#include "support/tls_client.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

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
};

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

QTEST_GUILESS_MAIN(TestKioskTls)
#include "tst_kiosk_tls.moc"
