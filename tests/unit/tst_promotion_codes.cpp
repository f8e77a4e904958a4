// The promotion codes as the codes dialog draws them, read back by a real
// decoder: each symbol is painted with zint's layout into an image of the
// dialog's sizes (and larger), saved as PNG and decoded with zbarimg
// (zbar-tools), which must give back the encoded text.

#include "services/barcode/code_picture.h"

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace velmo;

Q_DECLARE_METATYPE(velmo::CodeSymbology)

class TestPromotionCodes : public QObject
{
    Q_OBJECT

private slots:
    void decodedBackByAReader_data();
    void decodedBackByAReader();
    void humanReadableText();
    void unencodableText();

private:
    // What zbarimg reads in the image, or a failure.
    QString decode(const QImage &image);

    QTemporaryDir m_dir;
};

QString TestPromotionCodes::decode(const QImage &image)
{
    const QString zbarimg = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (zbarimg.isEmpty())
        return QStringLiteral("<zbarimg is not installed: scripts/setup installs zbar-tools>");
    const QString path = m_dir.filePath(QStringLiteral("code.png"));
    if (!image.save(path))
        return QStringLiteral("<could not save the image>");
    QProcess zbar;
    zbar.start(zbarimg, {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    if (!zbar.waitForFinished(30000))
        return QStringLiteral("<zbarimg did not finish>");
    const QString out = QString::fromUtf8(zbar.readAllStandardOutput());
    // One symbol per line; the last line break is zbarimg's.
    return out.endsWith(u'\n') ? out.chopped(1) : out;
}

void TestPromotionCodes::decodedBackByAReader_data()
{
    QTest::addColumn<CodeSymbology>("symbology");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("margin");

    const QString barcode = QStringLiteral("2345678900007");
    const QString qr = QStringLiteral("PROMO:promo_1765810000123:1765810000125");
    QTest::newRow("Code 128, dialog size")
        << CodeSymbology::code128 << barcode << QSize(200, 80) << 0;
    QTest::newRow("Code 128, twice the size")
        << CodeSymbology::code128 << barcode << QSize(400, 160) << 0;
    QTest::newRow("Code 128, odd digit count and leading zeros")
        << CodeSymbology::code128 << QStringLiteral("2000000000019") << QSize(300, 120) << 0;
    QTest::newRow("QR, dialog size with its margin")
        << CodeSymbology::qrCode << qr << QSize(150, 150) << 10;
    QTest::newRow("QR, twice the size") << CodeSymbology::qrCode << qr << QSize(300, 300) << 20;
    QTest::newRow("QR, wider than high: stays square")
        << CodeSymbology::qrCode << qr << QSize(300, 150) << 10;
    QTest::newRow("QR, long content needs a larger version")
        << CodeSymbology::qrCode << qr.repeated(4) << QSize(300, 300) << 10;
}

void TestPromotionCodes::decodedBackByAReader()
{
    QFETCH(CodeSymbology, symbology);
    QFETCH(QString, text);
    QFETCH(QSize, size);
    QFETCH(int, margin);
    QVERIFY(m_dir.isValid());

    QString error;
    const auto picture = CodePicture::encode(symbology, text, &error);
    QVERIFY2(picture, qPrintable(error));

    // Drawn on a transparent background, as in the dialog: the corners
    // stay clear, and on the dialog's white the reader finds the text.
    const QImage clear = picture->toImage(size, margin, Qt::transparent);
    QCOMPARE(qAlpha(clear.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(clear.pixel(size.width() - 1, size.height() - 1)), 0);
    QImage onWhite(size, QImage::Format_RGB32);
    onWhite.fill(Qt::white);
    QPainter painter(&onWhite);
    painter.drawImage(0, 0, clear);
    painter.end();
    QCOMPARE(decode(onWhite), text);
}

void TestPromotionCodes::humanReadableText()
{
    const auto barcode = CodePicture::encode(CodeSymbology::code128, QStringLiteral("2123"));
    QVERIFY(barcode);
    QCOMPARE(barcode->humanReadableText(), QStringLiteral("2123"));
    const auto qr = CodePicture::encode(CodeSymbology::qrCode, QStringLiteral("PROMO:x:1"));
    QVERIFY(qr);
    QCOMPARE(qr->humanReadableText(), QString());
    // A QR code is square, quiet zones included.
    QCOMPARE(qr->size().width(), qr->size().height());
}

void TestPromotionCodes::unencodableText()
{
    // Code 128 carries Latin-1 only; an empty text is no symbol either.
    QString error;
    QVERIFY(!CodePicture::encode(CodeSymbology::code128, QStringLiteral("5 DZD ☕"), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!CodePicture::encode(CodeSymbology::code128, QString()));
}

QTEST_MAIN(TestPromotionCodes)
#include "tst_promotion_codes.moc"
