// Receipt printing: the exact bytes of the customer, kitchen and test tickets
// as a fake ESC/POS printer on loopback receives them; the builder's grid,
// styles and text encoding; the connection rules (time-out, refusal, a
// connection cut part-way, a character that stops a ticket); the
// initialization and failure rules; and the decoder that turns recorded
// bytes into text for people.
//
// Expected tickets are spelled out with the small ESC/POS helpers below, one
// printed line per statement; a mismatch is reported as the decoded expected
// and actual tickets side by side.

#include "fakes/fake_escpos_printer.h"
#include "models/order.h"
#include "platform/clock.h"
#include "services/printing/escpos_builder.h"
#include "services/printing/escpos_decoder.h"
#include "services/printing/receipt_service.h"
#include "support/test_support.h"

#include <QCoroTask>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

using namespace velmo;
using velmo::test::FakeEscPosPrinter;

namespace {

// ---- ESC/POS spelled out -------------------------------------------------

namespace esc {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int value : values)
        out += char(value);
    return out;
}

QByteArray init()
{
    return bytes({0x1B, '@'});
}
QByteArray at(int dots)
{
    return bytes({0x1B, '$', dots & 0xFF, dots >> 8});
}
QByteArray alignLeft()
{
    return bytes({0x1B, 'a', 0});
}
QByteArray alignCenter()
{
    return bytes({0x1B, 'a', 1});
}
QByteArray alignRight()
{
    return bytes({0x1B, 'a', 2});
}
QByteArray bold()
{
    return bytes({0x1B, 'E', 1});
}
QByteArray notBold()
{
    return bytes({0x1B, 'E', 0});
}
// GS ! n with n = 16 × (width − 1) + (height − 1).
QByteArray size(int width, int height)
{
    return bytes({0x1D, '!', 16 * (width - 1) + (height - 1)});
}
QByteArray kanjiOff()
{
    return bytes({0x1C, '.'});
}
QByteArray lf()
{
    return bytes({0x0A});
}
QByteArray feed(int lines)
{
    return bytes({0x1B, 'd', lines});
}
QByteArray cut()
{
    return QByteArray(5, '\n') + bytes({0x1D, 'V', 48});
}
QByteArray latin1(const char *utf8)
{
    return QString::fromUtf8(utf8).toLatin1();
}
// A full-width line: position 0, the style changes given, FS ., text, LF.
QByteArray line(const QByteArray &changes, const char *utf8)
{
    return at(0) + changes + kanjiOff() + latin1(utf8) + lf();
}
// One column of a row (the row ends with lf()).
QByteArray column(int dots, const QByteArray &changes, const char *utf8)
{
    return at(dots) + changes + kanjiOff() + latin1(utf8);
}

} // namespace esc

// ---- Orders of the golden tickets -----------------------------------------

const QDateTime kMarchThird(QDate(2024, 3, 3), QTime(9, 5, 42));
const QDateTime kNewYear(QDate(2025, 1, 1), QTime(0, 0, 7));
const QDateTime kTestTicketTime(QDate(2024, 12, 25), QTime(18, 30, 15));

CartItem line(const QString &name, const QString &description, double price, int quantity)
{
    CartItem item;
    item.product.id = QStringLiteral("prod_") + name.left(3);
    item.product.nameFr = name;
    item.product.nameEn = QStringLiteral("(en) ") + name;
    item.product.descriptionFr = description;
    item.product.price = price;
    item.quantity = quantity;
    return item;
}

// Two lines (the second without a description), a kiosk, a total after a
// discount.
Order twoLineOrder()
{
    Order order;
    order.id = QStringLiteral("order_1709453100000");
    order.restaurantId = QStringLiteral("restaurant_1");
    order.kioskId = QStringLiteral("kiosk_1");
    order.createdAt = kMarchThird;
    order.items = {
        line(QStringLiteral("Burger Classique"), QStringLiteral("Steak haché, cheddar"), 450, 2),
        line(QStringLiteral("Menu Géant"), QString(), 1250, 3)};
    order.totalPrice = 4000; // 4650 before the discount
    return order;
}

Order emptyOrder()
{
    Order order;
    order.id = QStringLiteral("order_1735689600123");
    order.restaurantId = QStringLiteral("restaurant_1");
    order.createdAt = kNewYear;
    order.totalPrice = 0;
    return order;
}

// The second line's name has a character without an ISO-8859-1 code.
Order orderWithOe()
{
    Order order = twoLineOrder();
    order.items[1] = line(QStringLiteral("Bœuf Wrap"), QStringLiteral("Épicé"), 700, 1);
    return order;
}

// ---- Expected tickets ------------------------------------------------------

QByteArray customerHead(const char *number, const char *date, const char *kiosk)
{
    using namespace esc;
    QByteArray b = init();
    b += line(alignCenter() + bold() + size(2, 2), "VELMO FAST FOOD");
    b += line(alignLeft() + notBold() + size(1, 1), "");
    b += line(alignCenter() + bold(), "TICKET CLIENT");
    b += line(alignLeft() + notBold(), "");
    b += line({}, QByteArray("Commande: ").append(number).constData());
    b += line({}, QByteArray("Date: ").append(date).constData());
    if (kiosk)
        b += line({}, QByteArray("Borne: ").append(kiosk).constData());
    b += line({}, "");
    b += line({}, "--------------------------------");
    return b;
}

QByteArray customerTail(int totalAt, const char *total)
{
    using namespace esc;
    QByteArray b;
    b += column(0, bold() + size(1, 2), "TOTAL") + column(totalAt, alignRight(), total) + lf();
    b += line(alignLeft() + notBold() + size(1, 1), "");
    b += line(alignCenter(), "Merci de votre visite !");
    b += line(alignLeft(), "");
    b += feed(3) + cut();
    return b;
}

// The first line of twoLineOrder(), as both its customer lines.
QByteArray customerBurgerLines()
{
    using namespace esc;
    return line(bold(), "2x Burger Classique") + column(0, notBold(), "") +
           column(92, {}, "450.00 DZD") + column(436, alignRight(), "900.00 DZD") + lf();
}

QByteArray customerTwoLines()
{
    using namespace esc;
    QByteArray b = customerHead("1709453100000", "03/03/2024 09:05", "kiosk_1");
    b += customerBurgerLines();
    b += line(alignLeft() + bold(), "3x Menu Géant");
    b += column(0, notBold(), "") + column(92, {}, "1250.00 DZD") +
         column(424, alignRight(), "3750.00 DZD") + lf();
    b += line(alignLeft(), "--------------------------------");
    b += customerTail(424, "4000.00 DZD");
    return b;
}

QByteArray customerEmpty()
{
    using namespace esc;
    QByteArray b = customerHead("1735689600123", "01/01/2025 00:00", nullptr);
    b += line({}, "--------------------------------");
    b += customerTail(459, "0.00 DZD");
    return b;
}

QByteArray kitchenHead(const char *number, const char *time, const char *kiosk)
{
    using namespace esc;
    QByteArray b = init();
    b += line(alignCenter() + bold() + size(2, 3), "COMMANDE CUISINE");
    b += line(alignLeft() + notBold() + size(1, 1), "");
    b += line(alignCenter() + bold() + size(3, 3), QByteArray("N° ").append(number).constData());
    b += line(alignLeft() + notBold() + size(1, 1), "");
    b += line({}, QByteArray("Heure: ").append(time).constData());
    if (kiosk)
        b += line({}, QByteArray("Borne: ").append(kiosk).constData());
    b += line({}, "");
    b += line({}, "================================");
    return b;
}

QByteArray kitchenBurgerLines()
{
    using namespace esc;
    return line(bold() + size(1, 2), "2x Burger Classique") +
           line(notBold() + size(1, 1), "   Steak haché, cheddar") + line({}, "");
}

QByteArray kitchenTail(const char *articles)
{
    using namespace esc;
    QByteArray b = line({}, "================================");
    b += line({}, "");
    b += line(bold(), QByteArray("Total articles: ").append(articles).constData());
    b += feed(3) + cut();
    return b;
}

QByteArray kitchenTwoLines()
{
    using namespace esc;
    QByteArray b = kitchenHead("1709453100000", "09:05", "kiosk_1");
    b += kitchenBurgerLines();
    b += line(bold() + size(1, 2), "3x Menu Géant");
    b += line(notBold() + size(1, 1), "");
    b += kitchenTail("5");
    return b;
}

QByteArray kitchenEmpty()
{
    using namespace esc;
    QByteArray b = kitchenHead("1735689600123", "00:00", nullptr);
    b += kitchenTail("0");
    return b;
}

QByteArray testTicket()
{
    using namespace esc;
    QByteArray b = init();
    b += line(alignCenter() + bold() + size(1, 2), "TEST IMPRIMANTE");
    b += line(alignLeft() + notBold() + size(1, 1), "");
    b += line({}, "Test d'impression réussi");
    b += line({}, "Date: 25/12/2024 18:30");
    b += line({}, "");
    b += line({}, "Velmo Fast Food v1.0");
    b += feed(2) + cut();
    return b;
}

// ---- Comparing tickets -----------------------------------------------------

// The decoded expected and actual tickets, line by line, with the first
// differing byte.
QString ticketDifference(const QByteArray &actual, const QByteArray &expected)
{
    qsizetype at = 0;
    while (at < actual.size() && at < expected.size() && actual.at(at) == expected.at(at))
        ++at;
    QString text = QStringLiteral("tickets differ at byte %1 (expected %2, got %3)\n")
                       .arg(at)
                       .arg(at < expected.size() ? QString::number(uchar(expected.at(at)), 16)
                                                 : QStringLiteral("end"))
                       .arg(at < actual.size() ? QString::number(uchar(actual.at(at)), 16)
                                               : QStringLiteral("end"));
    const QStringList want = decodeEscPosLines(expected);
    const QStringList got = decodeEscPosLines(actual);
    for (qsizetype i = 0; i < std::max(want.size(), got.size()); ++i) {
        const QString w = i < want.size() ? want.at(i) : QStringLiteral("<nothing>");
        const QString g = i < got.size() ? got.at(i) : QStringLiteral("<nothing>");
        if (w == g) {
            text += QStringLiteral("    ") + w + u'\n';
        } else {
            text += QStringLiteral("  - ") + w + u'\n';
            text += QStringLiteral("  + ") + g + u'\n';
        }
    }
    return text;
}

#define COMPARE_TICKET(actual, expected)                                                           \
    do {                                                                                           \
        const QByteArray actualBytes_ = (actual);                                                  \
        const QByteArray expectedBytes_ = (expected);                                              \
        QVERIFY2(actualBytes_ == expectedBytes_,                                                   \
                 qPrintable(ticketDifference(actualBytes_, expectedBytes_)));                      \
    } while (false)

// ---- Configurations --------------------------------------------------------

QCoro::Task<PrinterConfiguration> fixedConfiguration(PrinterConfiguration configuration)
{
    co_return configuration;
}

QCoro::Task<PrinterConfiguration> failingConfiguration()
{
    throw std::runtime_error("interface list unavailable");
    co_return PrinterConfiguration{};
}

ReceiptService::ConfigurationSource sourceOf(const PrinterConfiguration &configuration)
{
    return [configuration] { return fixedConfiguration(configuration); };
}

DiscoveredPrinter printerAt(const FakeEscPosPrinter &fake, const QString &name)
{
    return DiscoveredPrinter{fake.host(), fake.port(), name};
}

PrinterConfiguration both(const DiscoveredPrinter &printer)
{
    return PrinterConfiguration{printer, printer};
}

bool sameConfiguration(const std::optional<PrinterConfiguration> &a, const PrinterConfiguration &b)
{
    return a && a->customerPrinter == b.customerPrinter && a->kitchenPrinter == b.kitchenPrinter;
}

// ---- Console lines -----------------------------------------------------------

// Standard output of the process, captured into a file while the object
// lives.
class OutputCapture
{
public:
    explicit OutputCapture(const QString &path) : m_path(path)
    {
        std::fflush(stdout);
        m_saved = dup(STDOUT_FILENO);
        const int fd =
            ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDOUT_FILENO);
        ::close(fd);
    }
    ~OutputCapture() { finish(); }

    // The console lines written meanwhile. Qt Test writes the levelled log
    // to standard output too ("QWARN  : ..."): those lines are left out.
    QString finish()
    {
        if (m_saved >= 0) {
            std::fflush(stdout);
            dup2(m_saved, STDOUT_FILENO);
            ::close(m_saved);
            m_saved = -1;
        }
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        static const QRegularExpression logEntry(
            QStringLiteral("^(QDEBUG|QINFO|QWARN|QCRITICAL|QSYSTEM|QFATAL) *: "));
        QString console;
        for (const QString &line :
             QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
            if (!logEntry.match(line).hasMatch())
                console += line + u'\n';
        }
        return console;
    }

private:
    QString m_path;
    int m_saved = -1;
};

} // namespace

class TestReceipts : public QObject
{
    Q_OBJECT

private:
    // A service whose printers are `configuration`, initialized.
    std::unique_ptr<ReceiptService> initializedService(const PrinterConfiguration &configuration)
    {
        auto service = std::make_unique<ReceiptService>(sourceOf(configuration));
        service->setConnectTimeout(1000);
        QCoro::waitFor(service->initialize());
        return service;
    }

    QString capturePath() const { return m_dir->filePath(QStringLiteral("stdout.txt")); }

    std::unique_ptr<QTemporaryDir> m_dir;
    ManualClock m_clock{kTestTicketTime};

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_clock.set(kTestTicketTime);
        Clock::setInstance(&m_clock);
    }

    void cleanup()
    {
        Clock::setInstance(nullptr);
        m_dir.reset();
    }

    // ---- Builder --------------------------------------------------------

    void encoding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ascii") << QStringLiteral("Merci de votre visite !")
                               << QByteArray("Merci de votre visite !");
        QTest::newRow("latin-1 letters")
            << QStringLiteral("Épicé, crème brûlée, N°")
            << QByteArray("\xC9pic\xE9, cr\xE8me br\xFBl\xE9\x65, N\xB0");
        QTest::newRow("typographic apostrophe")
            << QStringLiteral("L’Original") << QByteArray("L'Original");
        QTest::newRow("acute accent") << QStringLiteral("L´Original") << QByteArray("L'Original");
        QTest::newRow("closing guillemet")
            << QStringLiteral("«Maison»") << QByteArray("\xABMaison\"");
        QTest::newRow("no-break space")
            << QStringLiteral("450,00\u00A0DZD") << QByteArray("450,00 DZD");
        QTest::newRow("bullet") << QStringLiteral("• Frites") << QByteArray(". Frites");
        QTest::newRow("empty") << QString() << QByteArray();
    }

    void encoding()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(EscPosBuilder::encode(text), bytes);
    }

    void encodingRefuses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("named");
        QTest::newRow("oe ligature") << QStringLiteral("Bœuf") << QStringLiteral("U+0153");
        QTest::newRow("euro sign") << QStringLiteral("5 €") << QStringLiteral("U+20AC");
        QTest::newRow("arabic") << QStringLiteral("برجر") << QStringLiteral("U+0628");
        QTest::newRow("outside the basic plane")
            << QStringLiteral("Menu 🍔") << QStringLiteral("U+1F354");
    }

    void encodingRefuses()
    {
        QFETCH(QString, text);
        QFETCH(QString, named);
        try {
            EscPosBuilder::encode(text);
            QFAIL("encoded a character without an ISO-8859-1 code");
        } catch (const PosEncodingError &error) {
            QVERIFY2(QString::fromUtf8(error.what()).contains(named), error.what());
        }
    }

    void grid_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("right");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("capacity");
        // P(j) = j × 558 / 12 − 1 and P(0) = 0; a right-aligned text ends 5
        // dots before its column's right edge; 11.625 dots a character.
        QTest::newRow("first column") << 0 << 2 << false << 0 << 0 << 7;
        QTest::newRow("unit price") << 2 << 4 << false << 10 << 92 << 15;
        QTest::newRow("line total, 10 characters") << 6 << 6 << true << 10 << 436 << 23;
        QTest::newRow("line total, 11 characters") << 6 << 6 << true << 11 << 424 << 23;
        QTest::newRow("TOTAL label") << 0 << 6 << false << 5 << 0 << 23;
        QTest::newRow("half a dot rounds up") << 6 << 6 << true << 4 << 506 << 23;
        QTest::newRow("odd unit, left") << 3 << 3 << false << 1 << 139 << 11;
        QTest::newRow("too long, never below 0") << 0 << 12 << true << 60 << 0 << 47;
    }

    void grid()
    {
        QFETCH(int, start);
        QFETCH(int, width);
        QFETCH(bool, right);
        QFETCH(int, length);
        QFETCH(int, position);
        QFETCH(int, capacity);
        const PosStyle style{false, right ? PosAlign::right : PosAlign::left, 1, 1};
        QCOMPARE(EscPosBuilder::columnStart(start, width, style, length), position);
        QCOMPARE(EscPosBuilder::columnCapacity(start, width, style), capacity);
    }

    // Only what differs from the style last sent is emitted; a line that
    // cannot be encoded emits nothing and changes nothing.
    void builderSendsStyleChangesOnly()
    {
        using namespace esc;
        EscPosBuilder b;
        QCOMPARE(b.initialize(), esc::init());
        QCOMPARE(b.text(QStringLiteral("A"), {true, PosAlign::center, 2, 2}),
                 line(alignCenter() + bold() + size(2, 2), "A"));
        QCOMPARE(b.text(QStringLiteral("B"), {true, PosAlign::center, 2, 2}), line({}, "B"));
        QCOMPARE(b.text(QStringLiteral("C"), {true, PosAlign::center, 2, 1}),
                 line(size(2, 1), "C"));
        try {
            b.text(QStringLiteral("Œ"), {});
            QFAIL("no error for Œ");
        } catch (const PosEncodingError &) {
        }
        QCOMPARE(b.currentStyle(), (PosStyle{true, PosAlign::center, 2, 1}));
        QCOMPARE(b.emptyLine(), line(alignLeft() + notBold() + size(1, 1), ""));
        QCOMPARE(b.row({{QStringLiteral("x"), 4, {true, PosAlign::left, 1, 1}},
                        {QStringLiteral("yz"), 8, {true, PosAlign::right, 1, 1}}}),
                 column(0, bold(), "x") + column(529, alignRight(), "yz") + lf());
        QCOMPARE(b.feed(3), feed(3));
        QCOMPARE(b.cut(), cut());
        // After ESC @ the printer is back to its own style.
        QCOMPARE(b.initialize(), esc::init());
        QCOMPARE(b.text(QStringLiteral("D"), {}), line({}, "D"));
    }

    void builderRejectsBadRows()
    {
        EscPosBuilder b;
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, b.row({{QStringLiteral("a"), 6, {}},
                                                               {QStringLiteral("b"), 5, {}}}));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 b.text(QStringLiteral("a"), {false, PosAlign::left, 9, 1}));
        // A row with one bad text emits nothing, not even its good columns.
        QVERIFY_THROWS_EXCEPTION(PosEncodingError, b.row({{QStringLiteral("ok"), 6, {true}},
                                                          {QStringLiteral("œ"), 6, {}}}));
        QCOMPARE(b.currentStyle(), PosStyle{});
    }

    // ---- Values printed ------------------------------------------------

    void amounts_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 1250.0 << QStringLiteral("1250.00 DZD");
        QTest::newRow("no grouping") << 1234567.5 << QStringLiteral("1234567.50 DZD");
        QTest::newRow("zero") << 0.0 << QStringLiteral("0.00 DZD");
        QTest::newRow("tie rounds away from zero") << 0.125 << QStringLiteral("0.13 DZD");
        QTest::newRow("binary value below the tie") << 1.005 << QStringLiteral("1.00 DZD");
        QTest::newRow("carry") << 999.999 << QStringLiteral("1000.00 DZD");
        QTest::newRow("negative") << -12.5 << QStringLiteral("-12.50 DZD");
        QTest::newRow("not a number")
            << std::numeric_limits<double>::quiet_NaN() << QStringLiteral("NaN DZD");
        QTest::newRow("just below 10^21") << 1e20 << QStringLiteral("100000000000000000000.00 DZD");
        QTest::newRow("10^21") << 1e21 << QStringLiteral("1e+21 DZD");
        QTest::newRow("above 10^21") << -1.5e22 << QStringLiteral("-1.5e+22 DZD");
    }

    void amounts()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(ReceiptService::formatAmount(amount), text);
    }

    void times_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("hourMinute");
        QTest::addColumn<QString>("dateTime");
        QTest::newRow("five past nine, third of March")
            << kMarchThird << QStringLiteral("09:05") << QStringLiteral("03/03/2024 09:05");
        QTest::newRow("midnight") << kNewYear << QStringLiteral("00:00")
                                  << QStringLiteral("01/01/2025 00:00");
        QTest::newRow("evening") << QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59))
                                 << QStringLiteral("23:59") << QStringLiteral("31/12/2024 23:59");
        QTest::newRow("year as a plain number")
            << QDateTime(QDate(987, 7, 14), QTime(12, 0)) << QStringLiteral("12:00")
            << QStringLiteral("14/07/987 12:00");
        QTest::newRow("UTC time shown in local time")
            << kMarchThird.toUTC() << QStringLiteral("09:05") << QStringLiteral("03/03/2024 09:05");
    }

    void times()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, hourMinute);
        QFETCH(QString, dateTime);
        QCOMPARE(ReceiptService::_formatTime(time), hourMinute);
        QCOMPARE(ReceiptService::_formatDateTime(time), dateTime);
    }

    // ---- Golden tickets --------------------------------------------------

    void tickets_data()
    {
        QTest::addColumn<QString>("ticket");
        QTest::addColumn<Order>("order");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("customer, two lines and a kiosk")
            << QStringLiteral("customer") << twoLineOrder() << customerTwoLines();
        QTest::newRow("customer, no line, no kiosk")
            << QStringLiteral("customer") << emptyOrder() << customerEmpty();
        QTest::newRow("kitchen, two lines and a kiosk")
            << QStringLiteral("kitchen") << twoLineOrder() << kitchenTwoLines();
        QTest::newRow("kitchen, no line, no kiosk")
            << QStringLiteral("kitchen") << emptyOrder() << kitchenEmpty();
        QTest::newRow("test ticket") << QStringLiteral("test") << Order{} << testTicket();
    }

    // Each ticket on its own connection: ESC @, its lines, feed, cut, and
    // the connection closed by the kiosk.
    void tickets()
    {
        QFETCH(QString, ticket);
        QFETCH(Order, order);
        QFETCH(QByteArray, expected);

        FakeEscPosPrinter customer;
        FakeEscPosPrinter kitchen;
        QVERIFY(customer.listen(QHostAddress(QStringLiteral("127.0.0.61"))));
        QVERIFY(kitchen.listen(QHostAddress(QStringLiteral("127.0.0.62"))));
        auto service = initializedService({printerAt(customer, QStringLiteral("Caisse")),
                                           printerAt(kitchen, QStringLiteral("Cuisine"))});
        QVERIFY(service->isInitialized());
        // Initialization tried each printer once: ESC @ and nothing else.
        QTRY_COMPARE(customer.closedCount(), 1);
        QTRY_COMPARE(kitchen.closedCount(), 1);
        QCOMPARE(customer.received(0), esc::init());
        QCOMPARE(kitchen.received(0), esc::init());

        bool printed = false;
        if (ticket == QLatin1String("customer"))
            printed = QCoro::waitFor(service->printCustomerReceipt(order));
        else if (ticket == QLatin1String("kitchen"))
            printed = QCoro::waitFor(service->printKitchenReceipt(order));
        else
            printed = QCoro::waitFor(service->printTestReceipt());
        QVERIFY(printed);

        FakeEscPosPrinter &target = ticket == QLatin1String("kitchen") ? kitchen : customer;
        const FakeEscPosPrinter &other = ticket == QLatin1String("kitchen") ? customer : kitchen;
        QTRY_COMPARE(target.closedCount(), 2);
        QCOMPARE(target.connectionCount(), 2);
        COMPARE_TICKET(target.received(1), expected);
        QCOMPARE(other.connectionCount(), 1);
    }

    // The checked-in decoded tickets stay in step with the golden bytes and
    // the decoder: they are what people read.
    void decodedTickets_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("customer") << QStringLiteral("customer_two_lines") << customerTwoLines();
        QTest::newRow("kitchen") << QStringLiteral("kitchen_two_lines") << kitchenTwoLines();
    }

    void decodedTickets()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFile binary(velmo::test::dataPath(QStringLiteral("receipts/%1.bin").arg(name)));
        QFile text(velmo::test::dataPath(QStringLiteral("receipts/%1.txt").arg(name)));
        QVERIFY2(binary.open(QIODevice::ReadOnly), qPrintable(binary.fileName()));
        QVERIFY2(text.open(QIODevice::ReadOnly), qPrintable(text.fileName()));
        COMPARE_TICKET(binary.readAll(), bytes);
        QCOMPARE(decodeEscPos(bytes), QString::fromUtf8(text.readAll()));
    }

    void decoder_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        using namespace esc;
        QTest::newRow("styled lines")
            << esc::init() + line(alignCenter() + bold() + size(2, 3), "Ab") +
                   line(alignLeft() + notBold() + size(1, 1), "")
            << QStringList{"<init>", "[C B 2x3] Ab", "[L]"};
        QTest::newRow("row") << column(0, {}, "") + column(92, {}, "4.00 DZD") +
                                    column(436, alignRight(), "8.00 DZD") + lf()
                             << QStringList{"[L @0] | [L @92] 4.00 DZD | [R @436] 8.00 DZD"};
        QTest::newRow("latin-1 and leading spaces")
            << line({}, "   N° é") << QStringList{QStringLiteral("[L]    N° é")};
        QTest::newRow("feed and cut")
            << feed(3) + cut() << QStringList{"<feed 3>", "", "", "", "", "", "<cut>"};
        QTest::newRow("status request")
            << bytes({0x10, 0x04, 0x01}) << QStringList{"<status request 1>"};
        QTest::newRow("style change inside a line")
            << QByteArray("a") + bold() + QByteArray("b\n") << QStringList{"[L] a | [L B] b"};
        QTest::newRow("unknown command and control byte")
            << bytes({0x1B, 'Z', 'x', 0x07, 0x0A}) << QStringList{"[L] <ESC Z>x<0x07>"};
        QTest::newRow("no final LF") << QByteArray("tail") << QStringList{"[L] tail", "<no LF>"};
        QTest::newRow("command cut short")
            << QByteArray("\x1B$\x05", 3) << QStringList{"<truncated ESC $>"};
        QTest::newRow("partial cut with feed")
            << bytes({0x1D, 'V', 66, 3}) << QStringList{"<partial cut after feed 3>"};
    }

    void decoder()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QCOMPARE(decodeEscPosLines(bytes), lines);
    }

    // ---- Printers and connections --------------------------------------

    // One printer for both roles: the customer ticket, then the kitchen
    // ticket, on two successive connections.
    void onePrinterServesBoth()
    {
        FakeEscPosPrinter printer;
        QVERIFY(printer.listen(QHostAddress(QStringLiteral("127.0.0.63"))));
        OutputCapture capture(capturePath());
        auto service =
            initializedService(both(printerAt(printer, QStringLiteral("RJ45 ESC/POS Printer"))));
        QVERIFY(QCoro::waitFor(service->printCustomerReceipt(twoLineOrder())));
        QVERIFY(QCoro::waitFor(service->printKitchenReceipt(twoLineOrder())));
        const QString console = capture.finish();

        QTRY_COMPARE(printer.closedCount(), 4);
        QCOMPARE(printer.received(0), esc::init());
        QCOMPARE(printer.received(1), esc::init());
        COMPARE_TICKET(printer.received(2), customerTwoLines());
        COMPARE_TICKET(printer.received(3), kitchenTwoLines());
        QVERIFY2(
            console.contains(QStringLiteral("Customer printer connected: RJ45 ESC/POS Printer\n")),
            qPrintable(console));
        QVERIFY2(
            console.contains(QStringLiteral("Kitchen printer connected: RJ45 ESC/POS Printer\n")),
            qPrintable(console));
    }

    // A printer that never answers anything still prints: tickets ask
    // nothing of it.
    void silentPrinterPrints()
    {
        FakeEscPosPrinter printer;
        printer.setSilent(true);
        QVERIFY(printer.listen(QHostAddress(QStringLiteral("127.0.0.64"))));
        auto service = initializedService(both(printerAt(printer, QStringLiteral("Silent"))));
        QVERIFY(QCoro::waitFor(service->printTestReceipt()));
        QTRY_COMPARE(printer.closedCount(), 3);
        COMPARE_TICKET(printer.received(2), testTicket());
    }

    // A name with a character outside ISO-8859-1 stops the ticket at its
    // line: the lines before it have reached the printer (each line goes
    // out as it is formed), nothing of it or after it, no feed, no cut.
    void characterOutsideLatin1StopsTicket_data()
    {
        QTest::addColumn<bool>("kitchenTicket");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QString>("console");
        QTest::newRow("customer") << false
                                  << customerHead("1709453100000", "03/03/2024 09:05", "kiosk_1") +
                                         customerBurgerLines()
                                  << QStringLiteral("Failed to print customer receipt: ");
        QTest::newRow("kitchen") << true
                                 << kitchenHead("1709453100000", "09:05", "kiosk_1") +
                                        kitchenBurgerLines()
                                 << QStringLiteral("Failed to print kitchen receipt: ");
    }

    void characterOutsideLatin1StopsTicket()
    {
        QFETCH(bool, kitchenTicket);
        QFETCH(QByteArray, sent);
        QFETCH(QString, console);

        FakeEscPosPrinter printer;
        QVERIFY(printer.listen(QHostAddress(QStringLiteral("127.0.0.65"))));
        auto service = initializedService(both(printerAt(printer, QStringLiteral("P"))));
        OutputCapture capture(capturePath());
        const bool printed =
            QCoro::waitFor(kitchenTicket ? service->printKitchenReceipt(orderWithOe())
                                         : service->printCustomerReceipt(orderWithOe()));
        const QString output = capture.finish();
        QVERIFY(!printed);
        QVERIFY2(output.startsWith(console) && output.contains(QStringLiteral("œ")),
                 qPrintable(output));

        // The kiosk lets go of the connection; the printer has the lines
        // before the failing one.
        QTRY_COMPARE(printer.closedCount(), 3);
        COMPARE_TICKET(printer.received(2), sent);

        // The next ticket is whole again.
        QVERIFY(QCoro::waitFor(service->printCustomerReceipt(twoLineOrder())));
        QTRY_COMPARE(printer.closedCount(), 4);
        COMPARE_TICKET(printer.received(3), customerTwoLines());
    }

    // A printer that cuts the connection part-way: the ticket fails with the
    // console line, and the printer has exactly the bytes before the cut.
    void connectionCutPartWay_data()
    {
        QTest::addColumn<bool>("kitchenTicket");
        QTest::addColumn<int>("cutAfter");
        QTest::addColumn<QString>("console");
        QTest::newRow("customer, within the first line")
            << false << 10 << QStringLiteral("Failed to print customer receipt: ");
        QTest::newRow("kitchen, after a few lines")
            << true << 120 << QStringLiteral("Failed to print kitchen receipt: ");
    }

    void connectionCutPartWay()
    {
        QFETCH(bool, kitchenTicket);
        QFETCH(int, cutAfter);
        QFETCH(QString, console);

        FakeEscPosPrinter printer;
        QVERIFY(printer.listen(QHostAddress(QStringLiteral("127.0.0.66"))));
        auto service = initializedService(both(printerAt(printer, QStringLiteral("P"))));
        QTRY_COMPARE(printer.closedCount(), 2);
        printer.setCutAfter(cutAfter);

        OutputCapture capture(capturePath());
        const bool printed =
            QCoro::waitFor(kitchenTicket ? service->printKitchenReceipt(twoLineOrder())
                                         : service->printCustomerReceipt(twoLineOrder()));
        const QString output = capture.finish();
        QVERIFY(!printed);
        QVERIFY2(output.startsWith(console), qPrintable(output));
        QCOMPARE(output.count(u'\n'), 1);
        const QByteArray whole = kitchenTicket ? kitchenTwoLines() : customerTwoLines();
        QTRY_COMPARE(printer.closedCount(), 3);
        COMPARE_TICKET(printer.received(2), whole.left(cutAfter));
    }

    // Printers that cannot be reached: every print answers false, without
    // the console line of a failed ticket, and nothing reaches a printer.
    void unreachablePrinter_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("refused") << QStringLiteral("refuse");
        QTest::newRow("connect time-out") << QStringLiteral("stall");
        QTest::newRow("USB port name") << QStringLiteral("usb");
    }

    void unreachablePrinter()
    {
        QFETCH(QString, fault);
        FakeEscPosPrinter printer;
        QVERIFY(printer.listen(QHostAddress(QStringLiteral("127.0.0.67"))));
        DiscoveredPrinter target = printerAt(printer, QStringLiteral("P"));
        if (fault == QLatin1String("refuse"))
            printer.refuse();
        else if (fault == QLatin1String("stall"))
            QVERIFY(printer.stall());
        else
            target = DiscoveredPrinter{QStringLiteral("USB001"), 0, QStringLiteral("EPSON TM-T20")};

        ReceiptService service(sourceOf(both(target)));
        QCOMPARE(service.connectTimeout(), 5000);
        service.setConnectTimeout(300);
        OutputCapture capture(capturePath());
        QCoro::waitFor(service.initialize());
        // The initialization reaches its end: a printer that does not answer
        // is no failure of it.
        QVERIFY(service.isInitialized());
        QVERIFY(!QCoro::waitFor(service.printCustomerReceipt(twoLineOrder())));
        QVERIFY(!QCoro::waitFor(service.printKitchenReceipt(twoLineOrder())));
        QVERIFY(!QCoro::waitFor(service.printTestReceipt()));
        QVERIFY(!QCoro::waitFor(service.testNetworkPrinter(target.address, target.port)));
        const QString output = capture.finish();
        QVERIFY2(output.isEmpty(), qPrintable(output));
        QCOMPARE(printer.connectionCount(), 0);
    }

    void testNetworkPrinter()
    {
        FakeEscPosPrinter printer;
        QVERIFY(printer.listen(QHostAddress(QStringLiteral("127.0.0.68"))));
        ReceiptService service;
        // Needs no initialization and no configuration.
        QVERIFY(QCoro::waitFor(service.testNetworkPrinter(printer.host(), printer.port())));
        QTRY_COMPARE(printer.closedCount(), 1);
        QCOMPARE(printer.received(0), esc::init());
        QVERIFY(!service.isInitialized());

        QVERIFY(!QCoro::waitFor(service.testNetworkPrinter(printer.host(), 0)));
        printer.refuse();
        QVERIFY(!QCoro::waitFor(service.testNetworkPrinter(printer.host(), printer.port())));
        QCOMPARE(printer.connectionCount(), 1);
    }

    // The fake answers the real-time status request, also when it arrives
    // in two pieces, unless it is silent; it records every byte either way.
    void fakePrinterStatusRequest_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("answering") << false;
        QTest::newRow("silent") << true;
    }

    void fakePrinterStatusRequest()
    {
        QFETCH(bool, silent);
        FakeEscPosPrinter printer;
        printer.setSilent(silent);
        printer.setStatusByte(0x16);
        QVERIFY(printer.listen(QHostAddress(QStringLiteral("127.0.0.74"))));
        QTcpSocket client;
        client.connectToHost(printer.address(), printer.port());
        QVERIFY(client.waitForConnected(5000));
        client.write(QByteArray("\x1B@\x10", 3));
        QVERIFY(client.waitForBytesWritten(5000));
        QTRY_COMPARE(printer.received(0).size(), 3);
        client.write(QByteArray("\x04\x01", 2));
        QTRY_COMPARE(printer.statusRequests(), 1);
        QCOMPARE(printer.statusAnswers(), silent ? 0 : 1);
        if (!silent) {
            QTRY_COMPARE(client.bytesAvailable(), qint64(1));
            QCOMPARE(client.readAll(), QByteArray(1, 0x16));
        }
        client.disconnectFromHost();
        QTRY_COMPARE(printer.closedCount(), 1);
        QCOMPARE(printer.received(0), QByteArray("\x1B@\x10\x04\x01", 5));
        QCOMPARE(client.bytesAvailable(), qint64(0));
    }

    // ---- Initialization and failure rules -------------------------------

    void neverInitialized()
    {
        ReceiptService service;
        QVERIFY(!service.isInitialized());
        QVERIFY(!service.configuration().has_value());
        OutputCapture capture(capturePath());
        QVERIFY(!QCoro::waitFor(service.printCustomerReceipt(twoLineOrder())));
        QVERIFY(!QCoro::waitFor(service.printKitchenReceipt(twoLineOrder())));
        QVERIFY(!QCoro::waitFor(service.printTestReceipt()));
        // No source: an initialization finds no printer.
        QCoro::waitFor(service.initialize());
        const QString output = capture.finish();
        QVERIFY2(output.isEmpty(), qPrintable(output));
        QVERIFY(!service.isInitialized());
        QVERIFY(service.configuration().has_value());
        QVERIFY(!service.hasConnections());
    }

    // isInitialized: set by an initialization that reaches its end, kept by
    // one that finds no printer (the configuration is replaced all the
    // same), cleared by one that fails.
    void initializationRules()
    {
        FakeEscPosPrinter printer;
        QVERIFY(printer.listen(QHostAddress(QStringLiteral("127.0.0.69"))));
        const PrinterConfiguration found = both(printerAt(printer, QStringLiteral("P")));
        PrinterConfiguration current = found;
        bool fail = false;
        ReceiptService service([&]() -> QCoro::Task<PrinterConfiguration> {
            if (fail)
                return failingConfiguration();
            return fixedConfiguration(current);
        });
        service.setConnectTimeout(1000);
        QSignalSpy changed(&service, &ReceiptService::isInitializedChanged);

        QCoro::waitFor(service.initialize());
        QVERIFY(service.isInitialized());
        QCOMPARE(changed.count(), 1);
        QVERIFY(sameConfiguration(service.configuration(), found));

        current = PrinterConfiguration{};
        OutputCapture capture(capturePath());
        QCoro::waitFor(service.initialize());
        QVERIFY(service.isInitialized());
        QCOMPARE(changed.count(), 1);
        QVERIFY(sameConfiguration(service.configuration(), PrinterConfiguration{}));
        // The connections stay, but no printer is configured any more.
        QVERIFY(service.hasConnections());
        QVERIFY(!QCoro::waitFor(service.printCustomerReceipt(twoLineOrder())));
        QVERIFY(!QCoro::waitFor(service.printKitchenReceipt(twoLineOrder())));

        fail = true;
        QCoro::waitFor(service.initialize());
        QVERIFY(!service.isInitialized());
        QCOMPARE(changed.count(), 2);
        const QString output = capture.finish();
        QCOMPARE(output,
                 QStringLiteral("Failed to initialize printers: interface list unavailable\n"));
    }

    // A configuration with a customer printer and no kitchen printer.
    void missingKitchenPrinter()
    {
        FakeEscPosPrinter printer;
        QVERIFY(printer.listen(QHostAddress(QStringLiteral("127.0.0.70"))));
        auto service =
            initializedService(PrinterConfiguration{printerAt(printer, QStringLiteral("P")), {}});
        QVERIFY(service->isInitialized());
        QVERIFY(!QCoro::waitFor(service->printKitchenReceipt(twoLineOrder())));
        QVERIFY(QCoro::waitFor(service->printCustomerReceipt(twoLineOrder())));
        QTRY_COMPARE(printer.closedCount(), 2);
        COMPARE_TICKET(printer.received(1), customerTwoLines());
    }

    // Two tickets asked for at once on the same printer (a test print while
    // a customer ticket is under way) each keep their own connection: both
    // arrive whole, never mixed.
    void twoTicketsAtOnce()
    {
        FakeEscPosPrinter printer;
        QVERIFY(printer.listen(QHostAddress(QStringLiteral("127.0.0.73"))));
        auto service = initializedService(both(printerAt(printer, QStringLiteral("P"))));
        QCoro::Task<bool> customer = service->printCustomerReceipt(twoLineOrder());
        QCoro::Task<bool> test = service->printTestReceipt();
        QVERIFY(QCoro::waitFor(customer));
        QVERIFY(QCoro::waitFor(test));
        QTRY_COMPARE(printer.closedCount(), 4);
        const QList<QByteArray> tickets = printer.connections().mid(2);
        QVERIFY2(tickets.contains(customerTwoLines()),
                 qPrintable(ticketDifference(tickets.value(0), customerTwoLines())));
        QVERIFY2(tickets.contains(testTicket()),
                 qPrintable(ticketDifference(tickets.value(1), testTicket())));
    }

    // A new initialization while a ticket is under way leaves that ticket
    // whole on the printer it started on.
    void reinitializeDuringTicket()
    {
        FakeEscPosPrinter first;
        FakeEscPosPrinter second;
        QVERIFY(first.listen(QHostAddress(QStringLiteral("127.0.0.71"))));
        QVERIFY(second.listen(QHostAddress(QStringLiteral("127.0.0.72"))));
        PrinterConfiguration current = both(printerAt(first, QStringLiteral("1")));
        ReceiptService service([&] { return fixedConfiguration(current); });
        QCoro::waitFor(service.initialize());

        QCoro::Task<bool> ticket = service.printCustomerReceipt(twoLineOrder());
        current = both(printerAt(second, QStringLiteral("2")));
        QCoro::waitFor(service.initialize());
        QVERIFY(QCoro::waitFor(ticket));
        QVERIFY(QCoro::waitFor(service.printCustomerReceipt(emptyOrder())));

        QTRY_COMPARE(first.closedCount(), 3);
        COMPARE_TICKET(first.received(2), customerTwoLines());
        QTRY_COMPARE(second.closedCount(), 3);
        COMPARE_TICKET(second.received(2), customerEmpty());
    }
};

QTEST_GUILESS_MAIN(TestReceipts)
#include "tst_receipts.moc"
