// Receipt printing: the exact bytes of the customer, kitchen and test tickets
// as a fake ESC/POS printer on loopback receives them (with the number of the
// day and a promotion's discount); the builder's grid, styles and text
// encoding (the closest ISO-8859-1 form, never a command from a name); every
// product of the demo menu on a whole kitchen ticket; the connection rules
// (time-out, refusal, a connection cut part-way); the kitchen queue kept in
// the database file; which printer prints (the one staff saved, the kitchen
// printer derived from it); the initialization and failure rules with their
// console lines; and the decoder that turns recorded bytes into text for
// people.
//
// Expected tickets are spelled out with the small ESC/POS helpers below, one
// printed line per statement; a mismatch is reported as the decoded expected
// and actual tickets side by side.

#include "escpos_decoder.h"
#include "fakes/fake_escpos_printer.h"
#include "models/order.h"
#include "platform/clock.h"
#include "platform/settings_store.h"
#include "services/audit/audit_service.h"
#include "services/database/database_service.h"
#include "services/menu/menu_import.h"
#include "services/printing/escpos_builder.h"
#include "services/printing/kitchen_ticket_queue.h"
#include "services/printing/receipt_service.h"
#include "support/sql_helpers.h"
#include "support/test_support.h"

#include <QCoroTask>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <map>
#include <qcoro/qcorotimer.h>
#include <unistd.h>
#include <vector>

using namespace velmo;
using velmo::test::FakeEscPosPrinter;

// QTest::addColumn needs a metatype for the column's type, and optionsAndServiceMode_data() has a
// column of this optional type. The macro specializes a Qt template, so it stands at global scope,
// outside the unnamed namespace below.
Q_DECLARE_METATYPE(std::optional<velmo::ServiceMode>)

namespace {

// ---- ESC/POS spelled out -------------------------------------------------

namespace esc {

// Takes ints so that a call can mix hex codes, character literals and computed values without a
// cast at each one. Each value is narrowed to one char, and a zero is appended like any other
// byte, which a plain string literal would end at.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int value : values)
        out += char(value);
    return out;
}

// Inside TestReceipts an unqualified init() finds the slot that Qt Test runs before each test, so
// the tests write esc::init() for these two bytes even where they import the namespace.
QByteArray init()
{
    return bytes({0x1B, '@'});
}
// The position goes out low byte first. For 436 dots, 436 & 0xFF is 180 and 436 >> 8 is 1, so the
// bytes are 1B 24 B4 01. Positions above 255, which the totals at 424, 436 and 459 have, need the
// second byte.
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
    // Width sits in the high half of the byte and height in the low half, so one command sets
    // both. size(2, 3) gives 16 + 2 = 0x12, size(3, 3) gives 0x22, and size(1, 1) gives 0, the
    // normal size.
    return bytes({0x1D, '!', 16 * (width - 1) + (height - 1)});
}
// Expected before every text, even an empty one, which is why line() and column() both add it
// themselves. Several tests also use it as a left anchor when they look for a whole line inside a
// ticket.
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
// The five line feeds are part of the cut, apart from the ESC d feed that comes before it. The
// decoder therefore shows five empty lines between "<feed n>" and "<cut>", and tests that strip
// the cut from a ticket remove all of these bytes.
QByteArray cut()
{
    return QByteArray(5, '\n') + bytes({0x1D, 'V', 48});
}
// toLatin1() does no transliteration, so the text given here must already be in the form the
// printer is expected to receive: straight quotes for curly ones, "-" for a dash. Accented French
// letters such as é or À have a single byte and can be written as they are.
QByteArray latin1(const char *utf8)
{
    return QString::fromUtf8(utf8).toLatin1();
}
// A full-width line: position 0, the style changes given, FS ., text, LF.
QByteArray line(const QByteArray &changes, const char *utf8)
{
    // `changes` holds only the commands that differ from the style of the previous line, in the
    // order alignment, bold, size. Whoever edits an expected ticket must carry the style along by
    // hand: after a centred bold line, the next plain one needs alignLeft() + notBold(), and the
    // one after that needs {}.
    return at(0) + changes + kanjiOff() + latin1(utf8) + lf();
}
// One column of a row (the row ends with lf()).
QByteArray column(int dots, const QByteArray &changes, const char *utf8)
{
    // Unlike line(), this adds no line feed, so several columns can be joined with + into one
    // printed row. `dots` is the rounded start that the grid gives for the text's length, so a
    // longer amount needs another number here.
    return at(dots) + changes + kanjiOff() + latin1(utf8);
}

} // namespace esc

// ---- Orders of the golden tickets -----------------------------------------

const QDateTime kMarchThird(QDate(2024, 3, 3), QTime(9, 5, 42));
// Midnight on the first of January: each part of the date and time that can lose a leading zero
// does so here, and the ticket must still read "01/01/2025 00:00". The seven seconds must not show
// up.
const QDateTime kNewYear(QDate(2025, 1, 1), QTime(0, 0, 7));
// The time init() puts on the manual clock. The test ticket has no order to take a time from, so
// its "25/12/2024 18:30" comes from this value; the seconds are dropped.
const QDateTime kTestTicketTime(QDate(2024, 12, 25), QTime(18, 30, 15));

// Shares its name with esc::line(). Where a function imports that namespace both are candidates,
// and the number and types of the arguments decide: four arguments make a cart item, two make the
// bytes of a printed line.
CartItem line(const QString &name, const QString &description, double price, int quantity)
{
    CartItem item;
    // Only the first three letters go into the id: "Burger Classique" becomes prod_Bur and "Menu
    // Géant" prod_Men. kitchenCopyPrintsMarked() saves menu products under exactly these ids, so a
    // change here has to be made there too.
    item.product.id = QStringLiteral("prod_") + name.left(3);
    item.product.nameFr = name;
    // A different text from the French name, so a ticket that printed the English one by mistake
    // would not match its expected bytes.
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
    // 2 × 450 = 900 and 3 × 1250 = 3750 give the 4650 that discountedOrder() prints as its
    // subtotal. The quantities add up to the 5 of "Total articles" on the kitchen ticket, which
    // counts pieces and not lines.
    order.items = {
        line(QStringLiteral("Burger Classique"), QStringLiteral("Steak haché, cheddar"), 450, 2),
        line(QStringLiteral("Menu Géant"), QString(), 1250, 3)};
    order.totalPrice = 4000; // 4650 before the discount
    return order;
}

// The English and Arabic names are marked so that they cannot pass for the French one on a ticket.
// productId is left empty for extras, removals and sauces, and given for the parts of a meal; the
// expected tickets show the first kinds with "+" or "-" and the meal parts with ">".
ChosenOption chosen(const QString &group, const QString &name, double delta = 0,
                    const std::optional<QString> &productId = std::nullopt)
{
    ChosenOption option;
    option.groupId = group;
    option.optionId = name.toLower();
    option.nameFr = name;
    option.nameEn = QStringLiteral("(en) ") + name;
    option.nameAr = QStringLiteral("(ar) ") + name;
    option.priceDelta = delta;
    option.productId = productId;
    return option;
}

// A burger with an extra, a removal and a sauce whose name is too long for
// its column, and a meal whose parts are products (a large drink +50) with
// a removal of its burger; the line prices hold the supplements.
Order optionsOrder(std::optional<ServiceMode> mode)
{
    Order order = twoLineOrder();
    order.number = 12;
    order.serviceMode = mode;
    // The unit price already holds the supplements: 450 + 100 for the cheddar + 80 for the sauce =
    // 630. The ticket lists +100.00 and +80.00 under the line but must not add them again, so two
    // burgers come to 1260.00.
    CartItem burger =
        line(QStringLiteral("Burger Classique"), QStringLiteral("Steak haché, cheddar"), 630, 2);
    burger.options = {chosen(QStringLiteral("extras"), QStringLiteral("Cheddar"), 100),
                      chosen(QStringLiteral("removals"), QStringLiteral("Sans oignons")),
                      chosen(QStringLiteral("sauce"),
                             QStringLiteral("Sauce maison au poivre et au cheddar fondu"), 80)};
    // The 1000 includes the 50 for the large cola. No description is set, so on the kitchen ticket
    // this item has an empty line where the burger has its description.
    CartItem menu = line(QStringLiteral("Menu Burger"), QString(), 1000, 1);
    menu.options = {
        chosen(QStringLiteral("burger"), QStringLiteral("Burger classique"), 0,
               QStringLiteral("prod_burger")),
        chosen(QStringLiteral("side"), QStringLiteral("Frites"), 0, QStringLiteral("prod_fries")),
        chosen(QStringLiteral("drink"), QStringLiteral("Cola (grand)"), 50,
               QStringLiteral("prod_cola_large")),
        chosen(QStringLiteral("removals"), QStringLiteral("Sans crème")),
    };
    order.items = {burger, menu};
    // 2 × 630 + 1 × 1000 = 2260, with no discount, so the ticket goes from the dashes straight to
    // TOTAL without a subtotal.
    order.totalPrice = 2260;
    return order;
}

// The smallest order a ticket must cope with: no lines, no kiosk, no number of the day and a zero
// total. Both golden tickets made from it show which parts are left out and which stay.
Order emptyOrder()
{
    Order order;
    order.id = QStringLiteral("order_1735689600123");
    order.restaurantId = QStringLiteral("restaurant_1");
    order.createdAt = kNewYear;
    order.totalPrice = 0;
    return order;
}

// ---- Expected tickets ------------------------------------------------------

QByteArray customerHead(const char *number, const char *date, const char *kiosk)
{
    using namespace esc;
    // The number is passed without the "order_" prefix of the order's id, since that is how it is
    // printed. Each empty line carries the reset of the style of the title above it, so the
    // title's commands and the blank line below it belong together.
    QByteArray b = init();
    b += line(alignCenter() + bold() + size(2, 2), "VELMO FAST FOOD");
    b += line(alignLeft() + notBold() + size(1, 1), "");
    b += line(alignCenter() + bold(), "TICKET CLIENT");
    b += line(alignLeft() + notBold(), "");
    b += line({}, QByteArray("Commande: ").append(number).constData());
    b += line({}, QByteArray("Date: ").append(date).constData());
    // A null pointer leaves the whole line out, for an order without a kiosk. An empty string
    // would instead expect "Borne: " with nothing after it.
    if (kiosk)
        b += line({}, QByteArray("Borne: ").append(kiosk).constData());
    b += line({}, "");
    b += line({}, "--------------------------------");
    return b;
}

// totalAt must match the length of `total`: the text ends at dot 552, so "4000.00 DZD" with 11
// characters starts at 424 and "0.00 DZD" with 8 at 552 - 93 = 459. The double height of the row
// leaves the character width, and so the position, unchanged.
QByteArray customerTail(int totalAt, const char *total)
{
    using namespace esc;
    QByteArray b;
    // No alignLeft() before TOTAL, because both callers put a left-aligned line of dashes just
    // before. customerNumbered() cannot use this function: its TOTAL follows a right-aligned
    // discount and must switch back first.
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
    // The second printed row has three cells: an empty one that only indents, the unit price at
    // dot 92 and the line total, right-aligned. It ends with the right alignment in force, so
    // whatever is appended next has to begin with alignLeft().
    return line(bold(), "2x Burger Classique") + column(0, notBold(), "") +
           column(92, {}, "450.00 DZD") + column(436, alignRight(), "900.00 DZD") + lf();
}

// Also the reference for tests of other subjects, such as the restaurant head, simultaneous
// printing and saved printers. A change of the ticket's layout is made here and in the recorded
// receipts/customer_two_lines files, which decodedTickets() compares with it.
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

// twoLineOrder() with its number of the day and the promotion that took
// 650.00 off its 4650.00.
Order discountedOrder(const QString &promotion)
{
    Order order = twoLineOrder();
    order.number = 47;
    // 650 is the difference between the 4650 of the lines and the order's total of 4000. The three
    // amounts appear together on the ticket, so they have to be changed together.
    order.discount = OrderDiscount{QStringLiteral("promo_1"), promotion, 650};
    return order;
}

// The number big under the title, the long one in small type; then the
// subtotal, the discount with the promotion's name, the total.
QByteArray customerNumbered(const QByteArray &discountLines)
{
    using namespace esc;
    QByteArray b = init();
    b += line(alignCenter() + bold() + size(2, 2), "VELMO FAST FOOD");
    b += line(alignLeft() + notBold() + size(1, 1), "");
    b += line(alignCenter() + bold(), "TICKET CLIENT");
    b += line(alignLeft() + notBold(), "");
    // The day's number takes the large type, and the long number from the order's id stays on the
    // "Commande" line below. With a number the head therefore has two more lines, this one and the
    // blank line that resets its style.
    b += line(alignCenter() + bold() + size(3, 3), "N° 47");
    b += line(alignLeft() + notBold() + size(1, 1), "");
    b += line({}, "Commande: 1709453100000");
    b += line({}, "Date: 03/03/2024 09:05");
    b += line({}, "Borne: kiosk_1");
    b += line({}, "");
    b += line({}, "--------------------------------");
    b += customerBurgerLines();
    b += line(alignLeft() + bold(), "3x Menu Géant");
    b += column(0, notBold(), "") + column(92, {}, "1250.00 DZD") +
         column(424, alignRight(), "3750.00 DZD") + lf();
    b += line(alignLeft(), "--------------------------------");
    // The subtotal is the sum of the lines before the discount. The row ends right-aligned, so the
    // discountLines passed in must begin with alignLeft(), as those of both callers do.
    b += column(0, {}, "Sous-total") + column(424, alignRight(), "4650.00 DZD") + lf();
    b += discountLines;
    // alignLeft() is needed here because discountLines is expected to end with the right-aligned
    // amount. If a discount row ever ended left-aligned, this command would not be sent and the
    // expected bytes would have to drop it.
    b += column(0, alignLeft() + bold() + size(1, 2), "TOTAL") +
         column(424, alignRight(), "4000.00 DZD") + lf();
    b += line(alignLeft() + notBold() + size(1, 1), "");
    b += line(alignCenter(), "Merci de votre visite !");
    b += line(alignLeft(), "");
    b += feed(3) + cut();
    return b;
}

// With no items the two rules of dashes follow each other directly. The total is still printed, as
// "0.00 DZD".
QByteArray customerEmpty()
{
    using namespace esc;
    QByteArray b = customerHead("1735689600123", "01/01/2025 00:00", nullptr);
    b += line({}, "--------------------------------");
    b += customerTail(459, "0.00 DZD");
    return b;
}

// `number` is the number of the day if the order has one, else the long number from its id:
// kitchenTwoLines() passes "1709453100000" by default and "47" for a numbered order. Only the hour
// and minute are shown, without the date.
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

// The description is indented by three spaces in the text itself, not by a position command. The
// blank line after it separates this item from the next one.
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

// The defaults fit twoLineOrder() as it stands. Tests that print numbered orders pass the day's
// number and, where the order was made at another minute, its own time, so that each ticket in a
// series can be told from the others.
QByteArray kitchenTwoLines(const char *number = "1709453100000", const char *time = "09:05")
{
    using namespace esc;
    QByteArray b = kitchenHead(number, time, "kiosk_1");
    b += kitchenBurgerLines();
    b += line(bold() + size(1, 2), "3x Menu Géant");
    // This item has no description, so no indented line is expected. The blank line that closes
    // the item then has to carry the reset from bold double height.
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

// Compared byte for byte like the order tickets, but with a shorter feed, 2 lines instead of 3,
// before the cut. The date is that of the manual clock and not of an order.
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
    // Stops at the first differing byte or at the end of the shorter ticket. When one ticket is a
    // prefix of the other, `at` equals the shorter size and the message below says "end" for that
    // side instead of reading past it.
    qsizetype at = 0;
    while (at < actual.size() && at < expected.size() && actual.at(at) == expected.at(at))
        ++at;
    QString text = QStringLiteral("tickets differ at byte %1 (expected %2, got %3)\n")
                       .arg(at)
                       .arg(at < expected.size() ? QString::number(uchar(expected.at(at)), 16)
                                                 : QStringLiteral("end"))
                       .arg(at < actual.size() ? QString::number(uchar(actual.at(at)), 16)
                                               : QStringLiteral("end"));
    // The lines are matched by index, not aligned like a real diff. One missing line therefore
    // marks everything after it as different, and the first marked pair is the one to look at.
    // Differences the decoder does not show are still located by the byte position above.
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

// Both arguments are evaluated once, into locals, so a call such as binary.readAll() may be
// passed. QVERIFY2 returns from the enclosing function on a mismatch, so the macro fits void test
// functions and not helpers that return a value.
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
    // The configuration is taken by value and so lives in the coroutine's frame. It stays valid
    // even when the object the caller passed is gone before the result is awaited.
    co_return configuration;
}

// Stands for a discovery that fails. Because this is a coroutine, the exception is stored in the
// task and thrown where the task is awaited, inside the service's initialization, and not at the
// moment the source is called.
QCoro::Task<PrinterConfiguration> failingConfiguration()
{
    throw std::runtime_error("interface list unavailable");
    // Never reached, but the co_return is what makes this function a coroutine. Without it the
    // function would throw directly at the call.
    co_return PrinterConfiguration{};
}

// For tests whose configuration stays fixed: the lambda holds a copy, so later changes to the
// caller's object have no effect. Tests that change what is found between two initializations
// write their own lambda that captures by reference.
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

// A missing configuration equals nothing, not even an empty one. Only the two roles are compared;
// the list of discovered printers is left out.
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
        // What is already in the stdio buffer belongs to the output before the capture. Without
        // this flush it would be written after the switch and end up in the captured file.
        std::fflush(stdout);
        // The redirection is done on the file descriptor, so it catches output whatever way it is
        // written to standard output. The duplicate kept here is the only way back to the real
        // one.
        m_saved = dup(STDOUT_FILENO);
        const int fd =
            ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDOUT_FILENO);
        ::close(fd);
    }
    // A failing QVERIFY returns from the test in the middle of a capture. Restoring standard
    // output here keeps the results of the following tests out of the file.
    ~OutputCapture() { finish(); }

    // The console lines written meanwhile. Qt Test writes the levelled log
    // to standard output too ("QWARN  : ..."): those lines are left out.
    QString finish()
    {
        // The descriptor is restored once only: the call from the destructor, after a test has
        // called finish() itself, finds m_saved at -1. The flush must come before dup2, or lines
        // still in the buffer would go to the real output and be missing from the capture.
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
        // Empty lines are dropped and each kept line ends with exactly one newline. Tests can
        // therefore count newlines to count messages, or compare the whole text.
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
        // Shorter than the default of 5000 ms checked in unreachablePrinter(), so a printer that
        // does not answer costs a test at most about a second per try.
        service->setConnectTimeout(1000);
        // Runs an event loop until the initialization is over. On return each configured role has
        // been tried once, which is why a fake serving both roles has two connections before its
        // first ticket.
        QCoro::waitFor(service->initialize());
        return service;
    }

    QString capturePath() const { return m_dir->filePath(QStringLiteral("stdout.txt")); }

    // The bytes of the customer (or kitchen) ticket of `order`, as a printer
    // serving both roles receives them.
    QByteArray printCustomerTicket(const Order &order, bool kitchen = false)
    {
        // A function that returns a value cannot use QVERIFY, so each failure returns empty bytes
        // instead. The caller's comparison then fails on an empty ticket.
        FakeEscPosPrinter printer;
        if (!printer.listen(QHostAddress(QStringLiteral("127.0.0.65"))))
            return {};
        auto service = initializedService(both(printerAt(printer, QStringLiteral("Caisse"))));
        if (!QCoro::waitFor(kitchen ? service->printKitchenReceipt(order)
                                    : service->printCustomerReceipt(order)))
            return {};
        // The initialization's two tries (one per role), then the ticket.
        if (!QTest::qWaitFor([&] { return printer.closedCount() == 3; }))
            return {};
        // Connections count from 0: 0 and 1 are the tries of the initialization, 2 is the ticket.
        // Waiting for the third close first makes sure that the last bytes have arrived.
        return printer.received(2);
    }

    // A receipt service that keeps its kitchen queue in `database` and
    // follows its orders, both tickets on `printer`, initialized (it tried
    // the printer once per role).
    static std::unique_ptr<ReceiptService> followingService(FakeEscPosPrinter &printer,
                                                            DatabaseService &database)
    {
        auto service = std::make_unique<ReceiptService>(
            sourceOf(both(printerAt(printer, QStringLiteral("P")))));
        // The lambda holds a reference, so the database must outlive the service; tests declare it
        // first for that reason. The written return type matters too: without it the lambda would
        // return by value and not the database's own connection.
        service->setQueueDatabase(
            [&database]() -> sql::Connection & { return database.database(); });
        service->followOrdersOf(database);
        QCoro::waitFor(service->initialize());
        return service;
    }

    // A fresh directory for each test and each data row, for the settings, the databases and the
    // captured output. It is made in init(), so the _data functions, which Qt Test calls before
    // it, cannot use it.
    std::unique_ptr<QTemporaryDir> m_dir;
    ManualClock m_clock{kTestTicketTime};

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // One test object serves the whole run, so a clock moved by one test would still be moved
        // in the next. It is put back before it is installed.
        m_clock.set(kTestTicketTime);
        Clock::setInstance(&m_clock);
        // No printer saved by staff unless a test saves one.
        SettingsStore::instance().reopen(m_dir->filePath(QStringLiteral("settings.ini")));
    }

    void cleanup()
    {
        // The clock the program uses is global and would otherwise keep pointing at m_clock after
        // the test object is gone.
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
        // The last é is followed by a letter e, and a hex escape takes in all the hex digits after
        // it: "\xE9e" would be read as one escape. The e is therefore written as \x65. The other
        // escapes are followed by characters that are not hex digits.
        QTest::newRow("latin-1 letters")
            << QStringLiteral("Épicé, crème brûlée, N°")
            << QByteArray("\xC9pic\xE9, cr\xE8me br\xFBl\xE9\x65, N\xB0");
        QTest::newRow("typographic apostrophe")
            << QStringLiteral("L’Original") << QByteArray("L'Original");
        QTest::newRow("acute accent") << QStringLiteral("L´Original") << QByteArray("L'Original");
        QTest::newRow("guillemets") << QStringLiteral("«Maison»") << QByteArray("\"Maison\"");
        QTest::newRow("no-break space")
            << QStringLiteral("450,00\u00A0DZD") << QByteArray("450,00 DZD");
        QTest::newRow("narrow and thin spaces")
            << QStringLiteral("a\u202Fb\u2009c\u2003d") << QByteArray("a b c d");
        QTest::newRow("bullet") << QStringLiteral("• Frites") << QByteArray(". Frites");
        QTest::newRow("empty") << QString() << QByteArray();
        // What ISO-8859-1 lacks prints as its closest plain form.
        QTest::newRow("oe ligatures") << QStringLiteral("Bœuf, ŒUF") << QByteArray("Boeuf, OEUF");
        QTest::newRow("euro sign") << QStringLiteral("5 €") << QByteArray("5 EUR");
        QTest::newRow("typographic quotes")
            << QStringLiteral("‘a’ “b” „c‟ ‹d›") << QByteArray("'a' \"b\" \"c\" 'd'");
        QTest::newRow("dashes") << QStringLiteral("a‐b‑c‒d–e—f―g−h")
                                << QByteArray("a-b-c-d-e-f-g-h");
        QTest::newRow("ellipsis") << QStringLiteral("Et…") << QByteArray("Et...");
        // Letters that ISO-8859-1 has, such as ó, Å and ö, keep their accent; only the others lose
        // it. The expected literal is split after \xF3 because the d that follows is a hex digit
        // and would join the escape.
        QTest::newRow("other accents") << QStringLiteral("Čevapi, Łódź, şiş, Ångström, ŷ")
                                       << QByteArray("Cevapi, L\xF3"
                                                     "dz, sis, \xC5ngstr\xF6m, y");
        // The accent is a character of its own here and is dropped, not joined to the e, so the
        // result is "Creme", while the precomposed è prints as \xE8.
        QTest::newRow("accent written after its letter")
            << QStringLiteral("Cre\u0300me") << QByteArray("Creme");
        QTest::newRow("zero-width characters")
            << QStringLiteral("Fr\u200Bi\uFEFFtes") << QByteArray("Frites");
        QTest::newRow("arabic") << QStringLiteral("برجر 1") << QByteArray("???? 1");
        // The character takes two UTF-16 units but must give one question mark, not two. The next
        // row has half of such a pair alone, which also gives one and leaves the x after it in
        // place.
        QTest::newRow("outside the basic plane")
            << QStringLiteral("Menu 🍔") << QByteArray("Menu ?");
        QTest::newRow("lone surrogate")
            << QString(QChar(0xD83C)) + QStringLiteral("x") << QByteArray("?x");
        // No text reaches the printer as a command.
        QTest::newRow("cash drawer ESC p") << QStringLiteral("A") + QChar(0x1B) + u'p' + QChar(0) +
                                                  QChar(0x19) + QChar(0x7F) + u'B'
                                           << QByteArray("A?p???B");
        QTest::newRow("cut GS V") << QStringLiteral("Frites") + QChar(0x1D) + QStringLiteral("V0")
                                  << QByteArray("Frites?V0");
        QTest::newRow("status DLE EOT")
            << QString(QChar(0x10)) + QChar(0x04) + QChar(0x01) << QByteArray("???");
        // 0x85 and 0x9B are valid single bytes in ISO-8859-1, so a plain conversion would let them
        // through. They are replaced with "?" like the controls below 0x20.
        QTest::newRow("C1 controls") << QStringLiteral("a\u0085b\u009Bc") << QByteArray("a?b?c");
        // Each line break or tab becomes one space of its own. The \r\n pair thus leaves two
        // spaces between b and c, and the text stays on its printed line instead of starting a new
        // one.
        QTest::newRow("line breaks and tabs")
            << QStringLiteral("a\nb\r\nc\td\u2028e") << QByteArray("a b  c d e");
    }

    void encoding()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(EscPosBuilder::encode(text), bytes);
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
        // The column runs from P(2) = 92 to P(6) = 278. Less the 5 dots of margin that leaves 181
        // dots, and 181 / 11.625 = 15.57, so 15 whole characters. Without the margin 16 would fit
        // exactly, so this row shows that the margin counts for left-aligned columns too.
        QTest::newRow("unit price") << 2 << 4 << false << 10 << 92 << 15;
        // The right edge is P(12) = 557, so the text ends at 552. Ten characters take 116.25 dots,
        // which gives 435.75, rounded to 436. With eleven characters it is 424.125, rounded to
        // 424: the two positions most amounts on the tickets use.
        QTest::newRow("line total, 10 characters") << 6 << 6 << true << 10 << 436 << 23;
        QTest::newRow("line total, 11 characters") << 6 << 6 << true << 11 << 424 << 23;
        QTest::newRow("TOTAL label") << 0 << 6 << false << 5 << 0 << 23;
        // 552 - 4 × 11.625 = 505.5, which must become 506. A cast to int would give 505 and move
        // the text by a dot.
        QTest::newRow("half a dot rounds up") << 6 << 6 << true << 4 << 506 << 23;
        // P(3) = 138.5, so an odd column starts on a half dot as well and rounds up to 139.
        QTest::newRow("odd unit, left") << 3 << 3 << false << 1 << 139 << 11;
        // 60 characters take 697.5 dots, more than the 552 there are, and the start would be
        // negative. A negative position cannot be written in the two bytes of ESC $, so it stops
        // at 0. The capacity does not depend on the length of the text: 552 / 11.625 = 47.48.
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

    // Only what differs from the style last sent is emitted.
    void builderSendsStyleChangesOnly()
    {
        using namespace esc;
        // One builder is used for the whole test on purpose, because each expectation depends on
        // the style that the calls before it left behind. A call added or moved in the middle
        // changes the bytes expected after it.
        EscPosBuilder b;
        QCOMPARE(b.initialize(), esc::init());
        QCOMPARE(b.text(QStringLiteral("A"), {true, PosAlign::center, 2, 2}),
                 line(alignCenter() + bold() + size(2, 2), "A"));
        QCOMPARE(b.text(QStringLiteral("B"), {true, PosAlign::center, 2, 2}), line({}, "B"));
        // Only the height changes, but width and height share one command, so both are sent again.
        // Alignment and bold are unchanged and must not appear.
        QCOMPARE(b.text(QStringLiteral("C"), {true, PosAlign::center, 2, 1}),
                 line(size(2, 1), "C"));
        QCOMPARE(b.currentStyle(), (PosStyle{true, PosAlign::center, 2, 1}));
        QCOMPARE(b.emptyLine(), line(alignLeft() + notBold() + size(1, 1), ""));
        // The first cell takes 4 of the 12 grid units and the second the other 8. "yz" ends at dot
        // 552, and 552 - 23.25 = 528.75 gives 529. Bold is sent once, with the first cell, since
        // the second has it too.
        QCOMPARE(b.row({{QStringLiteral("x"), 4, {true, PosAlign::left, 1, 1}},
                        {QStringLiteral("yz"), 8, {true, PosAlign::right, 1, 1}}}),
                 column(0, bold(), "x") + column(529, alignRight(), "yz") + lf());
        QCOMPARE(b.feed(3), feed(3));
        QCOMPARE(b.cut(), cut());
        // After ESC @ the printer is back to its own style.
        QCOMPARE(b.initialize(), esc::init());
        // The lines before ended right-aligned and bold, yet no style command is expected.
        // initialize() has to reset the style the builder remembers; otherwise it would send
        // alignLeft and notBold to a printer that is already back to its defaults.
        QCOMPARE(b.text(QStringLiteral("D"), {}), line({}, "D"));
    }

    void builderRejectsBadRows()
    {
        EscPosBuilder b;
        // The widths add up to 11 while a row must fill all 12 grid units.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, b.row({{QStringLiteral("a"), 6, {}},
                                                               {QStringLiteral("b"), 5, {}}}));
        // ESC/POS scales characters from 1 to 8 times. A width of 9 would make 16 × 8 = 128 and
        // spill out of the three bits that GS ! has for it.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 b.text(QStringLiteral("a"), {false, PosAlign::left, 9, 1}));
        // A bad row emits nothing and changes nothing.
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
        // 0.125 is stored exactly in binary, so this is a real tie, and it goes up to 0.13.
        // Rounding half to even would give 0.12.
        QTest::newRow("tie rounds away from zero") << 0.125 << QStringLiteral("0.13 DZD");
        // The double nearest to 1.005 is slightly less than 1.005, so 1.00 is right. Multiplying
        // by 100 and rounding could give 1.01, and this row rules that out.
        QTest::newRow("binary value below the tie") << 1.005 << QStringLiteral("1.00 DZD");
        QTest::newRow("carry") << 999.999 << QStringLiteral("1000.00 DZD");
        QTest::newRow("negative") << -12.5 << QStringLiteral("-12.50 DZD");
        QTest::newRow("not a number")
            << std::numeric_limits<double>::quiet_NaN() << QStringLiteral("NaN DZD");
        // From 10^21 on the amount is written in its shortest form with an exponent; below that it
        // has all its digits and two decimals. This row and the next two stand on each side of the
        // limit, the last one with a negative amount.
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
        // The day and the month are padded to two digits, the year is not: 987 must not become
        // 0987.
        QTest::newRow("year as a plain number")
            << QDateTime(QDate(987, 7, 14), QTime(12, 0)) << QStringLiteral("12:00")
            << QStringLiteral("14/07/987 12:00");
        // The same instant given in UTC must print the same as the local row above. In a time zone
        // without an offset from UTC this row cannot tell the two apart.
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
        using namespace esc;
        // "Remise Été -650" has 15 characters and the left column holds 23, so the label and the
        // amount share a row. The minus sign of the amount is printed, which makes 11 characters
        // and a start at 424.
        QTest::newRow("customer, number and discount")
            << QStringLiteral("customer") << discountedOrder(QStringLiteral("Été -650"))
            << customerNumbered(column(0, alignLeft(), "Remise Été -650") +
                                column(424, alignRight(), "-650.00 DZD") + lf());
        // A name too long for its column goes on a line of its own.
        QTest::newRow("customer, long promotion name")
            << QStringLiteral("customer")
            << discountedOrder(QStringLiteral("Offre spéciale “rentrée” – 2 menus achetés"))
            << customerNumbered(
                   line(alignLeft(), "Remise Offre spéciale \"rentrée\" - 2 menus achetés") +
                   column(0, {}, "") + column(424, alignRight(), "-650.00 DZD") + lf());
        QTest::newRow("kitchen, number of the day")
            << QStringLiteral("kitchen") << discountedOrder(QStringLiteral("Été"))
            << kitchenTwoLines("47");
    }

    // Each ticket on its own connection: ESC @, its lines, feed, cut, and
    // the connection closed by the kiosk.
    void tickets()
    {
        QFETCH(QString, ticket);
        QFETCH(Order, order);
        QFETCH(QByteArray, expected);

        // Two separate printers, so that a ticket sent to the wrong role shows up as a connection
        // on the other one. The default-constructed order of the "test ticket" row is never used.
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

        // The test ticket goes to the customer's printer, as only kitchen tickets go to the
        // kitchen's.
        FakeEscPosPrinter &target = ticket == QLatin1String("kitchen") ? kitchen : customer;
        const FakeEscPosPrinter &other = ticket == QLatin1String("kitchen") ? customer : kitchen;
        QTRY_COMPARE(target.closedCount(), 2);
        QCOMPARE(target.connectionCount(), 2);
        COMPARE_TICKET(target.received(1), expected);
        // Still only the try made by the initialization: printing a ticket must not even connect
        // to the other printer.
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
        // Each ticket is stored twice, as raw bytes and as decoded text. After a deliberate change
        // of a golden ticket both files have to be written again; after a change of the decoder's
        // notation only the .txt file.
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
        // The feed command becomes one entry, but the five line feeds of cut() are real line ends
        // and each give an empty line of their own.
        QTest::newRow("feed and cut")
            << feed(3) + cut() << QStringList{"<feed 3>", "", "", "", "", "", "<cut>"};
        QTest::newRow("status request")
            << bytes({0x10, 0x04, 0x01}) << QStringList{"<status request 1>"};
        // A style change in the middle of a line starts a new segment with its own style mark,
        // without an @ position, as no position command was sent. The line starts left-aligned
        // because the decoder takes that as the printer's state at the beginning.
        QTest::newRow("style change inside a line")
            << QByteArray("a") + bold() + QByteArray("b\n") << QStringList{"[L] a | [L B] b"};
        // Unknown input stays visible in the text instead of being dropped. The command is taken
        // to be ESC and one byte, so the x after it counts as text.
        QTest::newRow("unknown command and control byte")
            << bytes({0x1B, 'Z', 'x', 0x07, 0x0A}) << QStringList{"[L] <ESC Z>x<0x07>"};
        QTest::newRow("no final LF") << QByteArray("tail") << QStringList{"[L] tail", "<no LF>"};
        // ESC $ needs two position bytes and only one is there. The decoder has to report this
        // instead of reading past the end; connectionCutPartWay() can hand it tickets that end
        // like this.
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

    // ---- The restaurant's details and the discount line -----------------

    // The head of the customer ticket follows what the settings store holds
    // under "restaurant/": the name (else the program's own), then the
    // address and the phone, each only when stored; the rest of the ticket
    // is what it always was.
    void restaurantHead_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QStringList>("head");
        QTest::newRow("nothing stored")
            << QString() << QString() << QString() << QStringList{"[C B 2x2] VELMO FAST FOOD"};
        QTest::newRow("name, address and phone")
            << "Chez Nadia"
            << "12 rue des Lilas, Oran"
            << "+213 41 00 00 00"
            << QStringList{"[C B 2x2] Chez Nadia", "[C] 12 rue des Lilas, Oran",
                           "[C] +213 41 00 00 00"};
        QTest::newRow("name only")
            << "Chez Nadia" << QString() << QString() << QStringList{"[C B 2x2] Chez Nadia"};
        QTest::newRow("phone without address")
            << "Chez Nadia" << QString() << "041 00 00 00"
            << QStringList{"[C B 2x2] Chez Nadia", "[C] 041 00 00 00"};
        QTest::newRow("address and phone without name")
            << QString() << "12 rue des Lilas"
            << "041 00 00 00"
            << QStringList{"[C B 2x2] VELMO FAST FOOD", "[C] 12 rue des Lilas", "[C] 041 00 00 00"};
        // Stored values are trimmed before use, and one made only of spaces counts as not stored.
        // The address line is therefore left out completely, not printed blank.
        QTest::newRow("spaces around, spaces only")
            << "  Le Coin  "
            << "   "
            << " 041 00 00 00 " << QStringList{"[C B 2x2] Le Coin", "[C] 041 00 00 00"};
    }

    void restaurantHead()
    {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(QString, phone);
        QFETCH(QStringList, head);

        // The keys the administration's settings page writes.
        SettingsStore &store = SettingsStore::instance();
        store.setValue(QStringLiteral("restaurant/name"), name);
        store.setValue(QStringLiteral("restaurant/address"), address);
        store.setValue(QStringLiteral("restaurant/phone"), phone);

        // The ticket is printed for real and then decoded, so the values go all the way from the
        // settings store to the printer's bytes. The store has to be filled before this call.
        const QStringList printed = decodeEscPosLines(printCustomerTicket(twoLineOrder()));
        const QStringList usual = decodeEscPosLines(customerTwoLines());
        QCOMPARE(usual.mid(0, 2), (QStringList{"<init>", "[C B 2x2] VELMO FAST FOOD"}));
        // Index 0 is "<init>", so the head starts at 1. With a name, an address and a phone it
        // takes entries 1 to 3, and everything from 4 on must equal the usual ticket from its
        // entry 2 on.
        QCOMPARE(printed.mid(1, head.size()), head);
        // After the head, the ticket as it is without details.
        QCOMPARE(printed.mid(1 + head.size()), usual.mid(2));
    }

    // The details are read for each ticket: a change made while the kiosk
    // runs is on the next one, and so is their removal.
    void restaurantDetailsChangeAtTheNextTicket()
    {
        FakeEscPosPrinter printer;
        QVERIFY(printer.listen(QHostAddress(QStringLiteral("127.0.0.64"))));
        auto service = initializedService(both(printerAt(printer, QStringLiteral("Caisse"))));
        // Takes the two lines after "<init>": the name and what follows it. Without address and
        // phone the second is the blank line, which shows that no detail was printed.
        const auto headOf = [&](int connection) {
            return decodeEscPosLines(printer.received(connection)).mid(1, 2);
        };

        QVERIFY(QCoro::waitFor(service->printCustomerReceipt(twoLineOrder())));
        SettingsStore::instance().setValue(QStringLiteral("restaurant/name"),
                                           QStringLiteral("Chez Nadia"));
        SettingsStore::instance().setValue(QStringLiteral("restaurant/phone"),
                                           QStringLiteral("041 00 00 00"));
        QVERIFY(QCoro::waitFor(service->printCustomerReceipt(twoLineOrder())));
        // The keys are removed, not set to empty strings, so this covers the fall back to the
        // program's own name when nothing is stored, on a service that has already printed other
        // details.
        SettingsStore::instance().remove(QStringLiteral("restaurant/name"));
        SettingsStore::instance().remove(QStringLiteral("restaurant/phone"));
        QVERIFY(QCoro::waitFor(service->printCustomerReceipt(twoLineOrder())));
        // After the initialization's two tries, one per role.
        QTRY_COMPARE(printer.closedCount(), 5);

        QCOMPARE(headOf(2), (QStringList{"[C B 2x2] VELMO FAST FOOD", "[L]"}));
        QCOMPARE(headOf(3), (QStringList{"[C B 2x2] Chez Nadia", "[C] 041 00 00 00"}));
        QCOMPARE(headOf(4), (QStringList{"[C B 2x2] VELMO FAST FOOD", "[L]"}));
    }

    // The discount line names the promotion once: a name that already
    // begins with "Remise" (whatever its case, after its spaces) is printed
    // as it is, any other after "Remise ".
    void discountLine_data()
    {
        QTest::addColumn<QString>("promotion");
        QTest::addColumn<QStringList>("lines");
        const QString amount = QStringLiteral(" | [R @424] -650.00 DZD");
        QTest::newRow("name without the word")
            << "Promo midi" << QStringList{"[L @0] Remise Promo midi" + amount};
        QTest::newRow("name beginning with it")
            << "Remise dix" << QStringList{"[L @0] Remise dix" + amount};
        QTest::newRow("other case, spaces around")
            << "  REMISE été " << QStringList{"[L @0] REMISE été" + amount};
        QTest::newRow("lower case")
            << "remise fidélité" << QStringList{"[L @0] remise fidélité" + amount};
        QTest::newRow("the word further on")
            << "Grande remise" << QStringList{"[L @0] Remise Grande remise" + amount};
        // The text is longer than the 23 characters of its column, so it takes a line of its own,
        // and the amount follows on a row whose left cell is empty. The rule about the word
        // "Remise" still holds: it is not put in front a second time.
        QTest::newRow("long name beginning with it")
            << "Remise spéciale de la rentrée des classes"
            << QStringList{"[L] Remise spéciale de la rentrée des classes",
                           "[L @0] | [R @424] -650.00 DZD"};
    }

    void discountLine()
    {
        QFETCH(QString, promotion);
        QFETCH(QStringList, lines);

        const QStringList printed =
            decodeEscPosLines(printCustomerTicket(discountedOrder(promotion)));
        // The subtotal row is used as an anchor, so the test does not depend on how many lines the
        // head and the items take. If it is missing, indexOf gives -1 and the check below shows
        // the whole ticket.
        const qsizetype subtotal =
            printed.indexOf(QStringLiteral("[L @0] Sous-total | [R @424] 4650.00 DZD"));
        QVERIFY2(subtotal > 0, qPrintable(printed.join(u'\n')));
        QCOMPARE(printed.mid(subtotal + 1, lines.size()), lines);
        // Checks that nothing stands between the discount and the total; for instance, a discount
        // printed twice would be caught here.
        QVERIFY(printed.at(subtotal + 1 + lines.size()).contains(QLatin1String("TOTAL")));
    }

    // Options under their line: on the customer ticket indented, each
    // supplement at the right (a name too long for its column on a line of
    // its own above it), the line's price with the supplements in it; on the
    // kitchen ticket in bold, removals in capitals, a meal's parts one a
    // line. The service mode large under the ticket's title, nothing when
    // the customer was not asked.
    void optionsAndServiceMode_data()
    {
        QTest::addColumn<bool>("kitchen");
        QTest::addColumn<std::optional<ServiceMode>>("mode");
        QTest::addColumn<QStringList>("modeLines");

        const QStringList none;
        const QStringList eatIn{"[C B 2x2] SUR PLACE", "[L]"};
        const QStringList takeAway{"[C B 2x2] À EMPORTER", "[L]"};
        for (const bool kitchen : {false, true}) {
            const char *ticket = kitchen ? "kitchen" : "customer";
            QTest::addRow("%s, eat in", ticket)
                << kitchen << std::optional(ServiceMode::eatIn) << eatIn;
            QTest::addRow("%s, take away", ticket)
                << kitchen << std::optional(ServiceMode::takeAway) << takeAway;
            QTest::addRow("%s, not asked", ticket)
                << kitchen << std::optional<ServiceMode>() << none;
        }
    }

    void optionsAndServiceMode()
    {
        QFETCH(bool, kitchen);
        QFETCH(std::optional<ServiceMode>, mode);
        QFETCH(QStringList, modeLines);

        QStringList expected;
        if (kitchen) {
            // The options come before the description on the kitchen ticket, and supplements show
            // no price. The meal has no description, so its block ends with the blank line alone.
            // Total articles is 2 + 1 = 3: the parts of the meal are not counted.
            expected = QStringList{"<init>", "[C B 2x3] COMMANDE CUISINE", "[L]"} + modeLines +
                       QStringList{
                           "[C B 3x3] N° 12",
                           "[L]",
                           "[L] Heure: 09:05",
                           "[L] Borne: kiosk_1",
                           "[L]",
                           "[L] ================================",
                           "[L B 1x2] 2x Burger Classique",
                           "[L B]   + Cheddar",
                           "[L B]   - SANS OIGNONS",
                           "[L B]   + Sauce maison au poivre et au cheddar fondu",
                           "[L]    Steak haché, cheddar",
                           "[L]",
                           "[L B 1x2] 1x Menu Burger",
                           "[L B]   > Burger classique",
                           "[L B]   > Frites",
                           "[L B]   > Cola (grand)",
                           "[L B]   - SANS CRÈME",
                           "[L]",
                           "[L] ================================",
                           "[L]",
                           "[L B] Total articles: 3",
                       };
        } else {
            // The options stand between the item's name and its price row. "+100.00 DZD" has 11
            // characters and starts at 424, "+80.00 DZD" has 10 and starts at 436. Options with no
            // supplement take a full line without a second column.
            expected = QStringList{"<init>", "[C B 2x2] VELMO FAST FOOD", "[L]",
                                   "[C B] TICKET CLIENT", "[L]"} +
                       modeLines +
                       QStringList{
                           "[C B 3x3] N° 12",
                           "[L]",
                           "[L] Commande: 1709453100000",
                           "[L] Date: 03/03/2024 09:05",
                           "[L] Borne: kiosk_1",
                           "[L]",
                           "[L] --------------------------------",
                           "[L B] 2x Burger Classique",
                           "[L @0]   + Cheddar | [R @424] +100.00 DZD",
                           "[L]   - Sans oignons",
                           "[L]   + Sauce maison au poivre et au cheddar fondu",
                           "[L @0] | [R @436] +80.00 DZD",
                           "[L @0] | [L @92] 630.00 DZD | [R @424] 1260.00 DZD",
                           "[L B] 1x Menu Burger",
                           "[L]   > Burger classique",
                           "[L]   > Frites",
                           "[L @0]   > Cola (grand) | [R @436] +50.00 DZD",
                           "[L]   - Sans crème",
                           "[L @0] | [L @92] 1000.00 DZD | [R @424] 1000.00 DZD",
                           "[L] --------------------------------",
                           "[L B 1x2 @0] TOTAL | [R B 1x2 @424] 2260.00 DZD",
                           "[L]",
                           "[C] Merci de votre visite !",
                           "[L]",
                       };
        }
        expected += QStringList{"<feed 3>", "", "", "", "", "", "<cut>"};
        const QStringList printed =
            decodeEscPosLines(printCustomerTicket(optionsOrder(mode), kitchen));
        // The lines are joined into one text so that a failure shows the whole ticket and not just
        // the first list element that differs.
        QCOMPARE(printed.join(u'\n'), expected.join(u'\n'));
    }

    // ---- Printers and connections --------------------------------------

    // One printer for both roles: the customer ticket, then the kitchen
    // ticket, on two successive connections.
    void onePrinterServesBoth()
    {
        FakeEscPosPrinter printer;
        QVERIFY(printer.listen(QHostAddress(QStringLiteral("127.0.0.63"))));
        // The capture starts before the service is initialized, because the two "printer
        // connected" lines are written during the initialization.
        OutputCapture capture(capturePath());
        auto service =
            initializedService(both(printerAt(printer, QStringLiteral("RJ45 ESC/POS Printer"))));
        QVERIFY(QCoro::waitFor(service->printCustomerReceipt(twoLineOrder())));
        QVERIFY(QCoro::waitFor(service->printKitchenReceipt(twoLineOrder())));
        const QString console = capture.finish();

        // Two tries of the initialization and two tickets. Each ticket opens and closes its own
        // connection, so the order of the connections is the order of printing.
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

    // Every product of the demo menu, read the way the kiosk reads it (the
    // menu import into a database file), prints a whole kitchen ticket: its
    // name and description complete, œ as "oe", then the cut.
    void demoMenuKitchenTickets()
    {
        DatabaseService database(m_dir->filePath(QStringLiteral("menu.db")));
        MenuImport(database).importFile(QStringLiteral(VELMO_TEST_DATA_DIR) +
                                        QStringLiteral("/../../data/demo-menu/menu.json"));
        const QList<Product> products = database.getAllProducts();
        QVERIFY(!products.isEmpty());

        FakeEscPosPrinter printer;
        QVERIFY(printer.listen(QHostAddress(QStringLiteral("127.0.0.65"))));
        auto service = initializedService(both(printerAt(printer, QStringLiteral("P"))));
        int withLigature = 0;
        for (const Product &product : products) {
            Order order = twoLineOrder();
            // A single line of quantity 2 replaces the two usual ones, which gives the "2x " and
            // the "Total articles: 2" looked for below.
            order.items = {CartItem{product, 2}};
            QVERIFY2(QCoro::waitFor(service->printKitchenReceipt(order)),
                     qPrintable(product.nameFr));
            // Each ticket has its own connection, so the last one belongs to the product just
            // printed, whatever number of products came before it.
            const QByteArray received = printer.connections().constLast();

            // What the printer must receive, spelled out independently: the
            // two ligatures are the only characters of the demo menu that
            // ISO-8859-1 lacks.
            auto plain = [](QString text) {
                text.replace(QStringLiteral("œ"), QStringLiteral("oe"))
                    .replace(QStringLiteral("Œ"), QStringLiteral("OE"));
                // A character that ISO-8859-1 lacks and that is not one of the two ligatures gives
                // a marker text that no ticket contains. A demo menu with a new special character
                // thus fails here instead of being compared with a silent "?".
                for (const QChar c : std::as_const(text))
                    if (c.unicode() > 0xFF)
                        return QByteArray("unexpected character ") + QString(c).toUtf8();
                return text.toLatin1();
            };
            if (product.descriptionFr.contains(QStringLiteral("œ")))
                ++withLigature;
            QVERIFY2(received.contains(esc::kanjiOff() + "2x " + plain(product.nameFr) + esc::lf()),
                     qPrintable(decodeEscPos(received)));
            if (!product.descriptionFr.isEmpty())
                QVERIFY2(received.contains(esc::kanjiOff() + "   " + plain(product.descriptionFr) +
                                           esc::lf()),
                         qPrintable(decodeEscPos(received)));
            // The end of the ticket is checked with its exact bytes, so a name or description that
            // broke off the ticket or disturbed the cut would be noticed.
            QVERIFY2(received.endsWith(esc::kanjiOff() + "Total articles: 2" + esc::lf() +
                                       esc::feed(3) + esc::cut()),
                     qPrintable(decodeEscPos(received)));
        }
        // The menu still has the descriptions this guards.
        QVERIFY(withLigature >= 2);
    }

    // Names and descriptions come from outside (the cloud, an import): none
    // can send a command to the printer, and the ticket stays whole.
    void controlCharactersInNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QByteArray>("command");
        QTest::newRow("cash drawer ESC p in the name")
            << QStringLiteral("Frites") + QChar(0x1B) + QStringLiteral("p") + QChar(0) +
                   QChar(0x19) + QChar(0xFA)
            << QString() << QByteArray("\x1Bp", 2);
        QTest::newRow("cut GS V in the description")
            << QStringLiteral("Frites")
            << QStringLiteral("Sel") + QChar(0x1D) + QStringLiteral("V0") << QByteArray("\x1DV", 2);
        QTest::newRow("status request DLE EOT") << QString(QChar(0x10)) + QChar(0x04) + QChar(0x01)
                                                << QString() << QByteArray("\x10\x04", 2);
        QTest::newRow("initialize ESC @ in the description")
            << QStringLiteral("Wrap") << QString(QChar(0x1B)) + QStringLiteral("@")
            << QByteArray("\x1B@", 2);
    }

    void controlCharactersInNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, description);
        QFETCH(QByteArray, command);

        FakeEscPosPrinter printer;
        QVERIFY(printer.listen(QHostAddress(QStringLiteral("127.0.0.65"))));
        auto service = initializedService(both(printerAt(printer, QStringLiteral("P"))));
        Order order = twoLineOrder();
        order.items[0].product.nameFr = name;
        order.items[0].product.descriptionFr = description;
        QVERIFY(QCoro::waitFor(service->printCustomerReceipt(order)));
        QVERIFY(QCoro::waitFor(service->printKitchenReceipt(order)));
        QTRY_COMPARE(printer.closedCount(), 4);
        // Connections 2 and 3 are the customer and the kitchen ticket. The customer ticket does
        // not print descriptions, so the rows with a command in the description concern the
        // kitchen ticket above all.
        for (int ticket : {2, 3}) {
            QByteArray received = printer.received(ticket);
            // The ticket's own commands are the only ones: ESC @ once at
            // the start, one cut at the end.
            QVERIFY(received.startsWith(esc::init()));
            QVERIFY(received.endsWith(esc::cut()));
            // The ticket's own ESC @ and cut are taken off first, because they contain the very
            // commands searched for. What remains must hold none of them, whichever row is being
            // tested.
            received.remove(0, esc::init().size());
            received.chop(esc::cut().size());
            QVERIFY2(!received.contains(command) && !received.contains(QByteArray("\x1Bp", 2)) &&
                         !received.contains(QByteArray("\x1DV", 2)) &&
                         !received.contains(esc::init()),
                     qPrintable(decodeEscPos(printer.received(ticket))));
        }
        // The lines around are whole.
        COMPARE_TICKET(printer.received(3).right(kitchenTail("5").size()), kitchenTail("5"));
    }

    // A printer that cuts the connection part-way: the ticket fails with the
    // console line, and the printer has exactly the bytes before the cut.
    void connectionCutPartWay_data()
    {
        QTest::addColumn<bool>("kitchenTicket");
        QTest::addColumn<int>("cutAfter");
        QTest::addColumn<QString>("console");
        // Ten bytes are ESC @ (2), the position (4), the centring (3) and the first byte of the
        // bold command. The connection thus ends in the middle of a command, before any text has
        // been sent.
        QTest::newRow("customer, within the first line")
            << false << 10 << QStringLiteral("Failed to print customer receipt: ");
        // The first five lines of the kitchen ticket end at byte 117, so the connection ends three
        // bytes into the position command that opens the "Borne" line.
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
        // Set only after both tries of the initialization have been closed, so that the limit
        // applies to the ticket alone.
        printer.setCutAfter(cutAfter);

        OutputCapture capture(capturePath());
        const bool printed =
            QCoro::waitFor(kitchenTicket ? service->printKitchenReceipt(twoLineOrder())
                                         : service->printCustomerReceipt(twoLineOrder()));
        const QString output = capture.finish();
        QVERIFY(!printed);
        QVERIFY2(output.startsWith(console), qPrintable(output));
        // A kitchen ticket is kept for later, and says so.
        QCOMPARE(output.count(u'\n'), kitchenTicket ? 2 : 1);
        const QByteArray whole = kitchenTicket ? kitchenTwoLines() : customerTwoLines();
        QTRY_COMPARE(printer.closedCount(), 3);
        // The bytes that arrived must be an exact prefix of the whole ticket: nothing is skipped,
        // repeated or sent out of order before the break.
        COMPARE_TICKET(printer.received(2), whole.left(cutAfter));
    }

    // Printers that cannot be reached: nothing reaches them, every print
    // answers false with a console line naming the order, and since no
    // printer answered the service is not initialized.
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
        // Checks the default before the test shortens it, so that the rows which never get an
        // answer do not wait five seconds for each attempt.
        QCOMPARE(service.connectTimeout(), 5000);
        service.setConnectTimeout(300);
        OutputCapture capture(capturePath());
        QCoro::waitFor(service.initialize());
        QVERIFY(!service.isInitialized());
        Order numbered = twoLineOrder();
        numbered.number = 47;
        QVERIFY(!QCoro::waitFor(service.printCustomerReceipt(numbered)));
        QVERIFY(!QCoro::waitFor(service.printKitchenReceipt(numbered)));
        QVERIFY(!QCoro::waitFor(service.printTestReceipt()));
        QVERIFY(!QCoro::waitFor(service.testNetworkPrinter(target.address, target.port)));
        const QStringList output = capture.finish().split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(printer.connectionCount(), 0);

        const QString where = target.address + u':' + QString::number(target.port);
        // One printer serves both roles, yet it is named once in this line. For the USB row the
        // place reads "USB001:0".
        QCOMPARE(output.value(0), QStringLiteral("No receipt printer answered: ") + where);
        QVERIFY2(
            output.value(1).startsWith(QStringLiteral("Failed to print customer receipt: order 47 "
                                                      "(1709453100000): cannot connect to ") +
                                       where),
            qPrintable(output.join(u'\n')));
        QVERIFY2(output.value(2).startsWith(QStringLiteral(
                     "Failed to print kitchen receipt: order 47 (1709453100000): cannot connect")),
                 qPrintable(output.join(u'\n')));
        QCOMPARE(output.value(3), QStringLiteral("Kitchen ticket of order 47 kept, to be printed "
                                                 "when the kitchen printer answers"));
        QVERIFY2(output.value(4).startsWith(QStringLiteral("Test receipt failed: cannot connect")),
                 qPrintable(output.join(u'\n')));
        // The direct test of the printer adds no console line: it only answers false. The five are
        // the initialization, the customer ticket, two for the kitchen ticket, which failed and
        // was kept, and the test ticket.
        QCOMPARE(output.size(), 5);
        // The ticket is kept although no queue database was set, so the queue also works without a
        // file. Only the kitchen ticket waits; the customer and test tickets are not tried again.
        QCOMPARE(service.pendingKitchenTickets().size(), 1);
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

        // Port 0 is answered with false and no connection is made: the count at the end is still
        // 1, from the successful test.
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
        // The request is DLE EOT 1. Its first byte goes out here at the end of one write and the
        // other two only after the fake has recorded these three bytes, so TCP cannot join the
        // pieces again.
        client.write(QByteArray("\x1B@\x10", 3));
        QVERIFY(client.waitForBytesWritten(5000));
        QTRY_COMPARE(printer.received(0).size(), 3);
        client.write(QByteArray("\x04\x01", 2));
        QTRY_COMPARE(printer.statusRequests(), 1);
        // A silent printer still recognizes the request and counts it; only the answer is missing.
        // Tests can therefore tell "asked without reply" from "never asked".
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
        QVERIFY(!QCoro::waitFor(service.printTestReceipt()));
        // No source: an initialization finds no printer, and keeps none.
        QCoro::waitFor(service.initialize());
        const QString output = capture.finish();
        // The order has no number of the day, so its long number stands in both places. The
        // initialization without a source writes nothing, as the comparison covers the whole
        // output.
        QCOMPARE(output, QStringLiteral("Failed to print customer receipt: order 1709453100000 "
                                        "(1709453100000): no printer configured\n"
                                        "Test receipt failed: no printer configured\n"));
        QVERIFY(!service.isInitialized());
        QVERIFY(!service.configuration().has_value());
        QVERIFY(!service.hasConnections());
    }

    // isInitialized says that a printer answered: set by an initialization
    // whose printer answered, cleared by one whose printers did not or that
    // failed, kept by one that finds nothing. A reinitialization that finds
    // nothing keeps the working configuration, and tickets still print.
    void initializationRules()
    {
        FakeEscPosPrinter printer;
        QVERIFY(printer.listen(QHostAddress(QStringLiteral("127.0.0.69"))));
        FakeEscPosPrinter gone;
        QVERIFY(gone.listen(QHostAddress(QStringLiteral("127.0.0.69"))));
        gone.refuse();
        const PrinterConfiguration found = both(printerAt(printer, QStringLiteral("P")));
        PrinterConfiguration current = found;
        bool fail = false;
        // Not a coroutine itself: it picks one of two coroutines and returns its task. `current`
        // and `fail` are read at each initialization, so changing them between two calls changes
        // what the next one finds.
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

        // Nothing found: everything as it was.
        current = PrinterConfiguration{};
        // The signal count at each step follows the value and not the number of calls: 1 after the
        // first success, still 1 when nothing is found, 2 when the printer is silent, 3 when it is
        // found again, 4 when discovery fails.
        OutputCapture capture(capturePath());
        QCoro::waitFor(service.initialize());
        QVERIFY(service.isInitialized());
        QCOMPARE(changed.count(), 1);
        QVERIFY(sameConfiguration(service.configuration(), found));
        QVERIFY(QCoro::waitFor(service.printCustomerReceipt(twoLineOrder())));
        QVERIFY(QCoro::waitFor(service.printKitchenReceipt(twoLineOrder())));

        // Found, but silent now: not initialized.
        current = both(printerAt(gone, QStringLiteral("Gone")));
        QCoro::waitFor(service.initialize());
        QVERIFY(!service.isInitialized());
        QCOMPARE(changed.count(), 2);

        current = found;
        QCoro::waitFor(service.initialize());
        QVERIFY(service.isInitialized());
        fail = true;
        QCoro::waitFor(service.initialize());
        QVERIFY(!service.isInitialized());
        QCOMPARE(changed.count(), 4);
        const QString output = capture.finish();
        QVERIFY2(output.endsWith(
                     QStringLiteral("Failed to initialize printers: interface list unavailable\n")),
                 qPrintable(output));
    }

    // A configuration with a customer printer and no kitchen printer.
    void missingKitchenPrinter()
    {
        FakeEscPosPrinter printer;
        QVERIFY(printer.listen(QHostAddress(QStringLiteral("127.0.0.70"))));
        auto service =
            initializedService(PrinterConfiguration{printerAt(printer, QStringLiteral("P")), {}});
        QVERIFY(service->isInitialized());
        OutputCapture capture(capturePath());
        QVERIFY(!QCoro::waitFor(service->printKitchenReceipt(twoLineOrder())));
        // Only the beginning is compared, so lines that may follow the failure do not matter to
        // this test.
        QVERIFY(capture.finish().startsWith(QStringLiteral(
            "Failed to print kitchen receipt: order 1709453100000 (1709453100000): no printer "
            "configured\n")));
        QVERIFY(QCoro::waitFor(service->printCustomerReceipt(twoLineOrder())));
        // With only one role configured the initialization makes one try, so the customer ticket
        // is connection 1 here and not 2 as in the tests with both roles.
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
        // A QCoro task starts to run when it is created, so both tickets are under way before the
        // first waitFor().
        QCoro::Task<bool> customer = service->printCustomerReceipt(twoLineOrder());
        QCoro::Task<bool> test = service->printTestReceipt();
        QVERIFY(QCoro::waitFor(customer));
        QVERIFY(QCoro::waitFor(test));
        QTRY_COMPARE(printer.closedCount(), 4);
        const QList<QByteArray> tickets = printer.connections().mid(2);
        // Which ticket connects first is left open, so the list is searched for each of them.
        // Comparing whole tickets also shows that no bytes of one got into the other.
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

        // The ticket starts here, with the first printer still configured; the initialization for
        // the second printer runs before its end is awaited.
        QCoro::Task<bool> ticket = service.printCustomerReceipt(twoLineOrder());
        current = both(printerAt(second, QStringLiteral("2")));
        QCoro::waitFor(service.initialize());
        QVERIFY(QCoro::waitFor(ticket));
        QVERIFY(QCoro::waitFor(service.printCustomerReceipt(emptyOrder())));

        // On each printer, two tries and one ticket. The second ticket uses another order, so a
        // ticket that went to the wrong printer could not pass for the right one.
        QTRY_COMPARE(first.closedCount(), 3);
        COMPARE_TICKET(first.received(2), customerTwoLines());
        QTRY_COMPARE(second.closedCount(), 3);
        COMPARE_TICKET(second.received(2), customerEmpty());
    }
    // ---- The kitchen queue ------------------------------------------------

    // The kitchen printer is off for a while: each ticket is kept in the
    // database file, the queue outlives the service (a restart on the same
    // file), and when the printer answers again the tickets print oldest
    // first, each with its order's own time, before any new one.
    void kitchenQueueKeepsTicketsUntilThePrinterAnswers_data()
    {
        QTest::addColumn<QString>("resumedBy");
        QTest::newRow("a new ticket") << QStringLiteral("ticket");
        QTest::newRow("the retry timer") << QStringLiteral("timer");
        QTest::newRow("an initialization") << QStringLiteral("initialize");
    }

    void kitchenQueueKeepsTicketsUntilThePrinterAnswers()
    {
        QFETCH(QString, resumedBy);
        const QHostAddress kitchenHost(QStringLiteral("127.0.0.76"));
        // A fixed port, because the printer has to disappear and come back at the same address:
        // the stopped fake and its successor must both be reachable through the configuration the
        // service already holds.
        const quint16 kitchenPort = 9100;
        const DiscoveredPrinter kitchen{kitchenHost.toString(), kitchenPort,
                                        QStringLiteral("Cuisine")};
        const QString file = m_dir->filePath(QStringLiteral("queue.db"));

        auto order = [](int minute, int number) {
            Order o = twoLineOrder();
            o.id = QStringLiteral("order_17094531%1000").arg(minute, 2, 10, QLatin1Char('0'));
            o.createdAt = QDateTime(QDate(2024, 3, 3), QTime(9, minute));
            o.number = number;
            return o;
        };

        {
            // The connection and the service live only in this block. Both are gone at its end, so
            // what follows can know the waiting tickets only from the file.
            sql::Connection db(file);
            ReceiptService service(sourceOf(both(kitchen)));
            service.setQueueDatabase([&db]() -> sql::Connection & { return db; });
            service.setConnectTimeout(500);
            QCoro::waitFor(service.initialize());
            OutputCapture capture(capturePath());
            // Nothing listens: refused at once.
            QVERIFY(!QCoro::waitFor(service.printKitchenReceipt(order(5, 1))));
            QVERIFY(!QCoro::waitFor(service.printKitchenReceipt(order(7, 2))));
            const QString console = capture.finish();
            QVERIFY2(console.contains(QStringLiteral("Failed to print kitchen receipt: order 1 ")),
                     qPrintable(console));
            QVERIFY2(console.contains(QStringLiteral("Kitchen ticket of order 2 kept")),
                     qPrintable(console));
            QCOMPARE(service.pendingKitchenTickets().size(), 2);
        }

        // The program starts again on the same file, later in the day.
        m_clock.set(QDateTime(QDate(2024, 3, 3), QTime(11, 30)));
        sql::Connection db(file);
        QCOMPARE(
            velmo::test::scalar(db, QStringLiteral("SELECT COUNT(*) FROM kitchen_ticket_queue"))
                .toInt(),
            2);
        FakeEscPosPrinter printer;
        QVERIFY(printer.listen(kitchenHost, kitchenPort));
        ReceiptService service(sourceOf(both(kitchen)));
        service.setQueueDatabase([&db]() -> sql::Connection & { return db; });
        // Read before any initialization: the queue is available as soon as its database is set.
        // The number and the description show that the whole order came back, not just its id.
        const QList<Order> waiting = service.pendingKitchenTickets();
        QCOMPARE(waiting.size(), 2);
        QCOMPARE(waiting.at(0).number, std::optional<int>(1));
        QCOMPARE(waiting.at(0).items.at(0).product.descriptionFr,
                 QStringLiteral("Steak haché, cheddar"));

        int expected = 2;
        if (resumedBy == QLatin1String("ticket")) {
            // Initialized before the printer came back: nothing printed yet.
            printer.refuse();
            QCoro::waitFor(service.initialize());
            FakeEscPosPrinter back;
            QVERIFY(back.listen(kitchenHost, kitchenPort));
            // The call answers true for the new ticket, but the two kept ones go first:
            // connections 0 and 1 are theirs, and 2 is the one asked for. `back` has no tries of
            // the initialization, since that ran before it listened.
            QVERIFY(QCoro::waitFor(service.printKitchenReceipt(order(40, 3))));
            QTRY_COMPARE(back.closedCount(), 3);
            COMPARE_TICKET(back.received(0), kitchenTwoLines("1", "09:05"));
            COMPARE_TICKET(back.received(1), kitchenTwoLines("2", "09:07"));
            COMPARE_TICKET(back.received(2), kitchenTwoLines("3", "09:40"));
            QVERIFY(service.pendingKitchenTickets().isEmpty());
            return;
        }
        if (resumedBy == QLatin1String("timer")) {
            // Set before the initialization so that the retries come every 50 ms and the test need
            // not wait for the normal interval.
            service.setKitchenRetryInterval(50);
            // Kept tickets are looked at after the first initialization;
            // the printer answers only once that has failed.
            printer.refuse();
            QCoro::waitFor(service.initialize());
            QVERIFY(!service.isInitialized());
            FakeEscPosPrinter back;
            QVERIFY(back.listen(kitchenHost, kitchenPort));
            QTRY_COMPARE(back.closedCount(), expected);
            COMPARE_TICKET(back.received(0), kitchenTwoLines("1", "09:05"));
            COMPARE_TICKET(back.received(1), kitchenTwoLines("2", "09:07"));
        } else {
            QCoro::waitFor(service.initialize());
            // The tries come first, so the two kept tickets are connections 2 and 3. Nobody asks
            // for them: a successful initialization sends them by itself.
            expected += 2; // the initialization tried the printer twice
            QTRY_COMPARE(printer.closedCount(), expected);
            COMPARE_TICKET(printer.received(2), kitchenTwoLines("1", "09:05"));
            COMPARE_TICKET(printer.received(3), kitchenTwoLines("2", "09:07"));
        }
        QTRY_VERIFY(service.pendingKitchenTickets().isEmpty());
        QCOMPARE(
            velmo::test::scalar(db, QStringLiteral("SELECT COUNT(*) FROM kitchen_ticket_queue"))
                .toInt(),
            0);
    }

    // Kitchen tickets asked for together go out one after the other, in
    // the order asked, each on its own connection, never mixed; a ticket
    // asked for while others wait answers true only once it is printed.
    void kitchenTicketsNeverOvertake()
    {
        FakeEscPosPrinter printer;
        QVERIFY(printer.listen(QHostAddress(QStringLiteral("127.0.0.77"))));
        auto service = initializedService(both(printerAt(printer, QStringLiteral("P"))));
        // All four tasks are created before any is awaited, so the tickets really are asked for
        // together and the service has to line them up.
        std::vector<QCoro::Task<bool>> tickets;
        for (int number = 1; number <= 4; ++number) {
            Order order = twoLineOrder();
            order.number = number;
            tickets.push_back(service->printKitchenReceipt(order));
        }
        for (QCoro::Task<bool> &ticket : tickets)
            QVERIFY(QCoro::waitFor(ticket));
        QTRY_COMPARE(printer.closedCount(), 6);
        // The ticket with number n is connection n + 1, after the two tries: number 1 is
        // connection 2 and number 4 is connection 5. Any overtaking puts a different number on the
        // ticket at that place.
        for (int number = 1; number <= 4; ++number)
            COMPARE_TICKET(printer.received(number + 1),
                           kitchenTwoLines(QByteArray::number(number).constData()));
    }

    // A stored order's kitchen ticket is the queue row its transaction
    // wrote: the service prints it as soon as the order is stored (also one
    // that came through the API, for which nobody asks for a ticket), takes
    // it off the queue, and a later request for the same order's ticket
    // (the checkout's) prints nothing a second time.
    void storedOrdersPrintFromTheirQueueRow()
    {
        FakeEscPosPrinter printer;
        QVERIFY(printer.listen(QHostAddress(QStringLiteral("127.0.0.84"))));
        DatabaseService database(m_dir->filePath(QStringLiteral("kiosk.db")));
        const auto following = followingService(printer, database);
        ReceiptService &service = *following;
        // The initialization tried it as customer and as kitchen printer.
        QTRY_COMPARE(printer.closedCount(), 2);

        // Set before the order is stored, because the stored order's time, and so the 09:05 on the
        // ticket, comes from the clock.
        m_clock.set(kMarchThird);
        const Order stored = database.storeOrder(twoLineOrder());
        // storeOrder() alone has to lead to this third connection: the test has not asked for a
        // ticket yet. The order was given without a number, and the "1" on the ticket is the one
        // it received when stored.
        QTRY_COMPARE(printer.closedCount(), 3);
        COMPARE_TICKET(printer.received(2), kitchenTwoLines("1", "09:05"));
        QTRY_VERIFY(service.pendingKitchenTickets().isEmpty());

        // Answers true, since the ticket has been printed, although this call sends nothing. The
        // short wait after it gives a second ticket time to arrive before the connections are
        // counted.
        QVERIFY(QCoro::waitFor(service.printKitchenReceipt(stored)));
        QTest::qWait(50);
        QCOMPARE(printer.connectionCount(), 3);
        QCOMPARE(velmo::test::scalar(database.database(),
                                     QStringLiteral("SELECT count(*) FROM kitchen_ticket_queue"))
                     .toInt(),
                 0);
    }

    // "Réimprimer": a copy of a stored order's kitchen ticket, queued in the
    // file, prints at once headed by a large "COPIE", then the ticket as it
    // first printed; an order the file does not hold has none.
    void kitchenCopyPrintsMarked()
    {
        FakeEscPosPrinter printer;
        QVERIFY(printer.listen(QHostAddress(QStringLiteral("127.0.0.86"))));
        DatabaseService database(m_dir->filePath(QStringLiteral("kiosk.db")));
        const auto following = followingService(printer, database);
        ReceiptService &service = *following;
        QTRY_COMPARE(printer.closedCount(), 2);

        // The menu the lines' descriptions come from.
        database.saveCategory("cat_1", "Burgers", "Burgers", "Burgers", 1);
        // The id must be the one line() makes from the name, or the copy would find no product and
        // lack the description that the first ticket has.
        database.saveProduct("prod_Bur", "Burger Classique", "", "", "Steak haché, cheddar", "", "",
                             450, "cat_1");
        database.saveProduct("prod_Men", "Menu Géant", "", "", "", "", "", 1250, "cat_1");
        m_clock.set(kMarchThird);
        const Order stored = database.storeOrder(twoLineOrder());
        QTRY_COMPARE(printer.closedCount(), 3);
        // Twenty minutes is far past the limit after which a ticket is marked as late. The
        // comparison below fails if the copy's age were counted from the order instead of from the
        // request.
        m_clock.set(kMarchThird.addSecs(20 * 60));
        QVERIFY(database.queueKitchenCopy(stored.id));
        QTRY_COMPARE(printer.closedCount(), 4);
        QTRY_VERIFY(service.pendingKitchenTickets().isEmpty());

        const QStringList first = decodeEscPosLines(printer.received(2));
        const QStringList copy = decodeEscPosLines(printer.received(3));
        QCOMPARE(copy.mid(0, 3), (QStringList{"<init>", "[C B 3x3] COPIE", "[L]"}));
        // The same ticket under its mark, never "late": it was just asked for.
        QCOMPARE(copy.mid(3).join(u'\n'), first.mid(1).join(u'\n'));

        QVERIFY(!database.queueKitchenCopy(QStringLiteral("order_none")));
        QTest::qWait(50);
        QCOMPARE(printer.connectionCount(), 4);
    }

    // While the kitchen printer is off, what happens to the order decides
    // whether its waiting ticket still prints when the printer is back: a
    // ticket of an order served or cancelled meanwhile, or one that has
    // waited since an earlier day, would only mislead the kitchen; it
    // leaves the queue unprinted, with a console line and an audit entry
    // naming the order and why.
    void waitingTicketsOfFinishedOrders_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("reason"); // empty: printed
        QTest::newRow("still pending") << "nothing" << QString();
        QTest::newRow("ready, not yet served") << "ready" << QString();
        QTest::newRow("served") << "completed"
                                << "the order was already served";
        QTest::newRow("cancelled") << "cancelled"
                                   << "the order was cancelled";
        QTest::newRow("the next morning")
            << "next morning"
            << "the ticket has waited since an earlier day (2024-03-03)";
        // The other side of the row above: nearly fifteen hours of waiting on the same day do not
        // drop a ticket, while a change of date does, even if it is a shorter time.
        QTest::newRow("a minute to midnight") << "23:59" << QString();
    }

    void waitingTicketsOfFinishedOrders()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QString, reason);
        const QHostAddress host(QStringLiteral("127.0.0.85"));
        DatabaseService database(m_dir->filePath(QStringLiteral("kiosk.db")));
        AuditService audit(database);
        audit.initialize(QStringLiteral("kiosk-test"));
        ReceiptService service(sourceOf(both(DiscoveredPrinter{host.toString(), 9100, "P"})));
        // This service is given the queue but does not follow the database's orders. Storing an
        // order or changing its status therefore prints nothing by itself, and the test decides
        // when the queue is looked at.
        service.setQueueDatabase(
            [&database]() -> sql::Connection & { return database.database(); });
        service.setAuditService(&audit);
        service.setConnectTimeout(500);
        QCoro::waitFor(service.initialize());

        m_clock.set(kMarchThird);
        const Order stored = database.storeOrder(twoLineOrder());
        // Nothing listens: kept.
        QVERIFY(!QCoro::waitFor(service.printKitchenReceipt(stored)));
        // Storing the order has already queued its ticket, and the failed print adds no second
        // one: there is one waiting ticket per order.
        QCOMPARE(service.pendingKitchenTickets().size(), 1);

        if (meanwhile == QLatin1String("next morning"))
            m_clock.set(QDateTime(QDate(2024, 3, 4), QTime(8, 0)));
        else if (meanwhile == QLatin1String("23:59"))
            m_clock.set(QDateTime(QDate(2024, 3, 3), QTime(23, 59)));
        else if (meanwhile != QLatin1String("nothing"))
            QVERIFY(database.updateOrderStatus(stored.id, statusFromDatabase(meanwhile)));

        FakeEscPosPrinter printer;
        QVERIFY(printer.listen(host, 9100));
        OutputCapture capture(capturePath());
        // Answers true in the rows where the ticket is dropped as well: it says that nothing is
        // left waiting, not that something was printed.
        QVERIFY(QCoro::waitFor(service.retryKitchenTickets()));
        const QString console = capture.finish();
        QVERIFY(service.pendingKitchenTickets().isEmpty());
        const QList<QVariantMap> entries = velmo::test::rows(
            database.database(), QStringLiteral("SELECT details FROM audit_log WHERE action = ?"),
            {QStringLiteral("kitchenTicketDropped")});
        if (reason.isEmpty()) {
            // One connection only, with no tries of the initialization: that ran before this
            // printer began to listen.
            QTRY_COMPARE(printer.closedCount(), 1);
            QVERIFY(entries.isEmpty());
            QVERIFY2(!console.contains(QStringLiteral("not printed")), qPrintable(console));
            return;
        }
        QTest::qWait(50);
        QCOMPARE(printer.connectionCount(), 0);
        QCOMPARE(entries.size(), 1);
        // The details are stored as JSON text, and the day's number is a string in them, so it is
        // compared as "1" and not as a number.
        const QJsonObject details =
            QJsonDocument::fromJson(entries.first().value("details").toString().toUtf8()).object();
        QCOMPARE(details.value("orderId").toString(), stored.id);
        QCOMPARE(details.value("number").toString(), QStringLiteral("1"));
        QCOMPARE(details.value("reason").toString(), reason);
        QVERIFY2(console.contains(QStringLiteral("Kitchen ticket of order 1 (1709453100000) not "
                                                 "printed: ") +
                                  reason),
                 qPrintable(console));
    }

    // A ticket that waited for the printer says so at its top with its age,
    // once it comes more than five minutes after its order.
    void lateTicketsSayHowLate_data()
    {
        QTest::addColumn<qint64>("waitedMs");
        QTest::addColumn<QString>("notice"); // empty: none
        QTest::newRow("at once") << qint64(0) << QString();
        QTest::newRow("five minutes") << qint64(5 * 60'000) << QString();
        // The limit itself is not late, one second more is. The minutes are rounded down: 5 min 1
        // s shows 5, and 12 min 59 s in the next row shows 12. Longer waits stay in minutes, so
        // two hours and five minutes show as 125.
        QTest::newRow("five minutes and a second") << qint64(5 * 60'000 + 1000) << "5";
        QTest::newRow("twelve minutes") << qint64(12 * 60'000 + 59'000) << "12";
        QTest::newRow("two hours") << qint64(125 * 60'000) << "125";
    }

    void lateTicketsSayHowLate()
    {
        QFETCH(qint64, waitedMs);
        QFETCH(QString, notice);
        const QHostAddress host(QStringLiteral("127.0.0.86"));
        ReceiptService service(sourceOf(both(DiscoveredPrinter{host.toString(), 9100, "P"})));
        service.setConnectTimeout(500);
        QCoro::waitFor(service.initialize());
        // The failed attempt is where the waiting starts. The order is dated in March while the
        // clock stands in December, and the row without a wait still expects no notice, so the age
        // cannot be counted from the order's own date.
        QVERIFY(!QCoro::waitFor(service.printKitchenReceipt(twoLineOrder())));

        m_clock.advance(waitedMs);
        FakeEscPosPrinter printer;
        QVERIFY(printer.listen(host, 9100));
        QVERIFY(QCoro::waitFor(service.retryKitchenTickets()));
        QTRY_COMPARE(printer.closedCount(), 1);
        QByteArray expected = kitchenTwoLines();
        if (!notice.isEmpty()) {
            using namespace esc;
            // The notice goes right after ESC @, which is cut from the front of the usual ticket
            // and put before the notice. The blank line after it returns to the plain style, so
            // the rest of the ticket keeps its usual bytes.
            const QByteArray late = "EN RETARD - " + notice.toLatin1() + " min";
            expected = esc::init() + line(alignCenter() + bold() + size(2, 2), late.constData()) +
                       line(alignLeft() + notBold() + size(1, 1), "") +
                       expected.mid(esc::init().size());
        }
        COMPARE_TICKET(printer.received(0), expected);
    }

    // The kept tickets survive what they are read back from: the lines'
    // French names and descriptions, quantities, kiosk, number and time.
    void kitchenTicketStoredForm()
    {
        Order order = optionsOrder(ServiceMode::takeAway);
        // Characters that print in another form have to be stored as they are: the conversion for
        // the printer takes place when the ticket is built, not when it is queued.
        order.items[1].product.descriptionFr = QStringLiteral("Bœuf, “épicé”");
        const Order back =
            KitchenTicketQueue::fromTicketJson(KitchenTicketQueue::toTicketJson(order));
        QCOMPARE(back.id, order.id);
        QCOMPARE(back.serviceMode, order.serviceMode);
        QCOMPARE(back.number, order.number);
        QCOMPARE(back.kioskId, order.kioskId);
        QCOMPARE(back.createdAt, order.createdAt);
        QCOMPARE(back.items.size(), 2);
        for (qsizetype i = 0; i < back.items.size(); ++i) {
            QCOMPARE(back.items.at(i).product.nameFr, order.items.at(i).product.nameFr);
            QCOMPARE(back.items.at(i).product.descriptionFr,
                     order.items.at(i).product.descriptionFr);
            QCOMPARE(back.items.at(i).quantity, order.items.at(i).quantity);
            QCOMPARE(back.items.at(i).options, order.items.at(i).options);
        }
        Order bare = emptyOrder();
        const Order bareBack =
            KitchenTicketQueue::fromTicketJson(KitchenTicketQueue::toTicketJson(bare));
        // Absent values must come back as absent. A kiosk of "" or a number of 0 would put a
        // "Borne:" line or a wrong number on a ticket printed later.
        QVERIFY(!bareBack.kioskId && !bareBack.number && !bareBack.serviceMode);
    }

    // ---- Which printer prints ---------------------------------------------

    void printerLabels_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("port");
        QTest::newRow("manual") << QStringLiteral("Imprimante Réseau (127.0.0.200:9100)")
                                << QStringLiteral("127.0.0.200") << 9100;
        QTest::newRow("other port") << QStringLiteral("Imprimante Réseau (127.0.0.7:9102)")
                                    << QStringLiteral("127.0.0.7") << 9102;
        QTest::newRow("discovered name") << QStringLiteral("RJ45 ESC/POS Printer (127.0.0.5:515)")
                                         << QStringLiteral("127.0.0.5") << 515;
        QTest::newRow("host name") << QStringLiteral("Imprimante Réseau (caisse.local:9100)")
                                   << QStringLiteral("caisse.local") << 9100;
        QTest::newRow("no port") << QStringLiteral("Imprimante Réseau (127.0.0.200)") << QString()
                                 << 0;
        // Port 0 and ports above 65535 make the whole label invalid; the address is not used
        // without its port. The empty address in these rows is how the data says that no printer
        // is expected.
        QTest::newRow("port 0") << QStringLiteral("Imprimante Réseau (127.0.0.200:0)") << QString()
                                << 0;
        QTest::newRow("port too big")
            << QStringLiteral("Imprimante Réseau (127.0.0.200:65536)") << QString() << 0;
        QTest::newRow("shown only") << QStringLiteral("Auto-détecté") << QString() << 0;
        QTest::newRow("empty") << QString() << QString() << 0;
    }

    void printerLabels()
    {
        QFETCH(QString, label);
        QFETCH(QString, address);
        QFETCH(int, port);
        const std::optional<DiscoveredPrinter> printer = ReceiptService::parsePrinterLabel(label);
        QCOMPARE(printer.has_value(), !address.isEmpty());
        if (printer) {
            QCOMPARE(printer->address, address);
            QCOMPARE(printer->port, port);
            // The name is the complete label, including the address in brackets, so a printer read
            // from the settings keeps the text that staff saw.
            QCOMPARE(printer->name, label);
        }
    }

    // The printer staff saved prints the customer tickets, also for a
    // service started afterwards (a restart reads the settings store); the
    // kitchen printer is the first discovered printer other than the saved
    // one, else the saved one.
    void savedPrinterPrints_data()
    {
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("discovered");
        QTest::addColumn<QString>("customer");
        QTest::addColumn<QString>("kitchen");
        QTest::newRow("nothing saved") << false << "A,B"
                                       << "A"
                                       << "B";
        QTest::newRow("saved, two others found") << true << "A,B"
                                                 << "S"
                                                 << "A";
        // The saved printer is recognized among the discovered ones by its address and port, since
        // the names differ ("Found S" against the label). It is passed over for the kitchen, which
        // gets B.
        QTest::newRow("saved found first") << true << "S,B"
                                           << "S"
                                           << "B";
        QTest::newRow("saved found second") << true << "A,S"
                                            << "S"
                                            << "A";
        QTest::newRow("saved only") << true << "S"
                                    << "S"
                                    << "S";
        QTest::newRow("saved, nothing found") << true << ""
                                              << "S"
                                              << "S";
    }

    void savedPrinterPrints()
    {
        QFETCH(bool, saved);
        QFETCH(QString, discovered);
        QFETCH(QString, customer);
        QFETCH(QString, kitchen);

        std::map<QString, std::unique_ptr<FakeEscPosPrinter>> fakes;
        int host = 80;
        for (const char *name : {"S", "A", "B"}) {
            fakes[name] = std::make_unique<FakeEscPosPrinter>();
            QVERIFY(fakes[name]->listen(QHostAddress(QStringLiteral("127.0.0.%1").arg(host++))));
        }
        QList<DiscoveredPrinter> found;
        for (const QString &name : discovered.split(u',', Qt::SkipEmptyParts))
            found.append(printerAt(*fakes[name], QStringLiteral("Found ") + name));
        PrinterConfiguration configuration = PrinterDiscoveryService::choosePrinters(found, {});
        // The complete list has to go along with the chosen pair. When S is saved, the service
        // picks the kitchen's printer from this list, and the pair alone may not contain the right
        // one.
        configuration.discovered = found;

        if (saved) {
            // What the hardware settings screen stores.
            SettingsStore::instance().setValue(QStringLiteral("default_printer"),
                                               QStringLiteral("Imprimante Réseau (%1:%2)")
                                                   .arg(fakes["S"]->host())
                                                   .arg(fakes["S"]->port()));
        }
        // A service started now (after a restart) reads the saved printer.
        ReceiptService service(sourceOf(configuration));
        QCoro::waitFor(service.initialize());
        QVERIFY(service.isInitialized());
        // The number of tries differs from row to row, so the test waits until every connection
        // made so far is closed and does not expect a fixed count.
        for (auto &[name, fake] : fakes)
            QTRY_COMPARE(fake->closedCount(), fake->connectionCount());
        std::map<QString, int> before;
        for (auto &[name, fake] : fakes)
            before[name] = fake->connectionCount();

        QVERIFY(QCoro::waitFor(service.printCustomerReceipt(twoLineOrder())));
        QVERIFY(QCoro::waitFor(service.printKitchenReceipt(twoLineOrder())));
        QTRY_COMPARE(fakes[customer]->closedCount(), fakes[customer]->connectionCount());
        QTRY_COMPARE(fakes[kitchen]->closedCount(), fakes[kitchen]->connectionCount());
        // Only the connections made after the counts were taken. When both roles fall to the same
        // printer, both lists are the same and must contain both tickets.
        const QList<QByteArray> atCustomer = fakes[customer]->connections().mid(before[customer]);
        const QList<QByteArray> atKitchen = fakes[kitchen]->connections().mid(before[kitchen]);
        QVERIFY(atCustomer.contains(customerTwoLines()));
        QVERIFY(atKitchen.contains(kitchenTwoLines()));
        int tickets = 0;
        for (auto &[name, fake] : fakes)
            tickets += fake->connectionCount() - before[name];
        // Two tickets in all across the three printers, which rules out a copy on a printer that
        // has no role in this row.
        QCOMPARE(tickets, 2);
    }

    // A printer saved while the program runs takes the next customer ticket.
    void savingAPrinterTakesEffectAtOnce()
    {
        FakeEscPosPrinter detected;
        FakeEscPosPrinter chosen;
        QVERIFY(detected.listen(QHostAddress(QStringLiteral("127.0.0.78"))));
        QVERIFY(chosen.listen(QHostAddress(QStringLiteral("127.0.0.79"))));
        auto service = initializedService(both(printerAt(detected, QStringLiteral("D"))));
        SettingsStore::instance().setValue(
            QStringLiteral("default_printer"),
            QStringLiteral("Imprimante Réseau (%1:%2)").arg(chosen.host()).arg(chosen.port()));
        QVERIFY(QCoro::waitFor(service->printCustomerReceipt(twoLineOrder())));
        QVERIFY(QCoro::waitFor(service->printTestReceipt()));
        // The chosen printer was not part of the initialization, so its first connection is
        // already the customer ticket. The service reads the setting when it prints, and no new
        // initialization is needed.
        QTRY_COMPARE(chosen.closedCount(), 2);
        COMPARE_TICKET(chosen.received(0), customerTwoLines());
        COMPARE_TICKET(chosen.received(1), testTicket());
        // The detected printer was tried at the initialization only.
        QCOMPARE(detected.connectionCount(), 2);
        // The test ticket of a printer being tested goes to that one.
        QVERIFY(QCoro::waitFor(service->printTestReceiptOn(printerAt(detected, "D"))));
        // The third connection, after the two tries. Here the given printer is used although
        // another one is saved.
        QTRY_COMPARE(detected.closedCount(), 3);
        COMPARE_TICKET(detected.received(2), testTicket());
    }

    // Start-up does not wait for the printers: tickets asked for while the
    // first initialization runs wait for it and print.
    void ticketsWaitForARunningInitialization()
    {
        FakeEscPosPrinter printer;
        QVERIFY(printer.listen(QHostAddress(QStringLiteral("127.0.0.75"))));
        const PrinterConfiguration configuration = both(printerAt(printer, QStringLiteral("P")));
        bool released = false;
        ReceiptService service([&]() -> QCoro::Task<PrinterConfiguration> {
            // The waiting coroutine takes what it needs as parameters, which are copied into its
            // frame, and captures nothing. Captures would belong to the lambda object, a temporary
            // that is gone at the first suspension. The pointer is to a local of the test, which
            // lives until all tasks are awaited.
            return [](bool *released,
                      PrinterConfiguration found) -> QCoro::Task<PrinterConfiguration> {
                // Discovery takes its time.
                while (!*released)
                    co_await QCoro::sleepFor(std::chrono::milliseconds(10));
                co_return found;
            }(&released, configuration);
        });
        QCoro::Task<void> initialization = service.initialize();
        // True right after the call, since the task runs at once up to its first wait. The tickets
        // below are therefore asked for while the initialization is certainly still going on.
        QVERIFY(service.isInitializing());
        QCoro::Task<bool> customer = service.printCustomerReceipt(twoLineOrder());
        QCoro::Task<bool> kitchen = service.printKitchenReceipt(twoLineOrder());
        // A second initialization joins the running one.
        QCoro::Task<void> again = service.initialize();
        QTest::qWait(50);
        // Neither the tries nor the tickets have reached the printer. Tickets that did not wait
        // would have failed for lack of a configuration, and the checks on their results below
        // would show it.
        QCOMPARE(printer.connectionCount(), 0);
        released = true;
        QVERIFY(QCoro::waitFor(customer));
        QVERIFY(QCoro::waitFor(kitchen));
        QCoro::waitFor(initialization);
        QCoro::waitFor(again);
        QVERIFY(!service.isInitializing());
        // Two tries and two tickets. A second initialization that ran by itself instead of joining
        // the first would add two more connections.
        QTRY_COMPARE(printer.closedCount(), 4);
        QCOMPARE(printer.received(0), esc::init());
        QCOMPARE(printer.received(1), esc::init());
        COMPARE_TICKET(printer.received(2), customerTwoLines());
        COMPARE_TICKET(printer.received(3), kitchenTwoLines());
    }
};

// Runs the tests in a QCoreApplication, which provides the event loop for sockets, timers and
// coroutines without needing a display. The .moc file included after it is needed because a class
// with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestReceipts)
#include "tst_receipts.moc"
