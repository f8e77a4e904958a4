#include "services/printing/escpos_builder.h"

#include <QStringView>
#include <cmath>

namespace velmo {

namespace {

constexpr char ESC = 0x1B;
constexpr char GS = 0x1D;
constexpr char FS = 0x1C;
constexpr char LF = 0x0A;

void checkStyle(const PosStyle &style)
{
    if (style.width < 1 || style.width > 8 || style.height < 1 || style.height > 8)
        throw std::invalid_argument("character size multipliers must be between 1 and 8");
}

} // namespace

QByteArray EscPosBuilder::initialize()
{
    m_sent = PosStyle{};
    return QByteArray{"\x1B\x40", 2};
}

QByteArray EscPosBuilder::text(const QString &text, const PosStyle &style)
{
    checkStyle(style);
    const QByteArray encoded = encode(text);
    PosStyle sent = m_sent;
    QByteArray bytes = position(0);
    bytes += styleChanges(style, sent);
    bytes += FS;
    bytes += '.';
    bytes += encoded;
    bytes += LF;
    m_sent = sent;
    return bytes;
}

QByteArray EscPosBuilder::emptyLine()
{
    return text(QString(), PosStyle{});
}

QByteArray EscPosBuilder::row(const QList<PosColumn> &columns)
{
    int total = 0;
    for (const PosColumn &column : columns) {
        if (column.width < 1)
            throw std::invalid_argument("a column is at least one grid unit wide");
        checkStyle(column.style);
        total += column.width;
    }
    if (total != kGridUnits)
        throw std::invalid_argument("the column widths of a row must add up to 12");

    // Every text is encoded before anything is emitted.
    QList<QByteArray> encoded;
    for (const PosColumn &column : columns)
        encoded.append(encode(column.text));

    PosStyle sent = m_sent;
    QByteArray bytes;
    int unit = 0;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const PosColumn &column = columns.at(i);
        bytes += position(columnStart(unit, column.width, column.style, int(encoded.at(i).size())));
        bytes += styleChanges(column.style, sent);
        bytes += FS;
        bytes += '.';
        bytes += encoded.at(i);
        unit += column.width;
    }
    bytes += LF;
    m_sent = sent;
    return bytes;
}

QByteArray EscPosBuilder::feed(int lines)
{
    if (lines < 0 || lines > 255)
        throw std::invalid_argument("a feed is 0 to 255 lines");
    QByteArray bytes;
    bytes += ESC;
    bytes += 'd';
    bytes += char(lines);
    return bytes;
}

QByteArray EscPosBuilder::cut()
{
    QByteArray bytes(5, LF);
    bytes += GS;
    bytes += 'V';
    bytes += char(48);
    return bytes;
}

double EscPosBuilder::charWidth(const PosStyle &style)
{
    return double(kLineDots) / kCharsPerLine * style.width;
}

double EscPosBuilder::gridPosition(int unit)
{
    return unit == 0 ? 0.0 : double(unit) * kLineDots / kGridUnits - 1.0;
}

int EscPosBuilder::columnStart(int startUnit, int widthUnits, const PosStyle &style, int textLength)
{
    double start = gridPosition(startUnit);
    if (style.align == PosAlign::right)
        start = gridPosition(startUnit + widthUnits) - kColumnGap - textLength * charWidth(style);
    // Halves round away from zero.
    return std::max(0, int(std::lround(start)));
}

int EscPosBuilder::columnCapacity(int startUnit, int widthUnits, const PosStyle &style)
{
    const double room = gridPosition(startUnit + widthUnits) - kColumnGap - gridPosition(startUnit);
    return std::max(0, int(std::floor(room / charWidth(style))));
}

QByteArray EscPosBuilder::encode(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const char32_t codePoint : QStringView(text).toUcs4())
        bytes += printable(codePoint);
    return bytes;
}

QByteArray EscPosBuilder::printable(char32_t codePoint)
{
    // Line breaks and tabs in a name read as spaces; every other control
    // character (C0, DEL, C1) would be a printer command: shown as "?".
    if (codePoint == U'\t' || codePoint == U'\n' || codePoint == U'\r')
        return QByteArray(1, ' ');
    if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F))
        return QByteArray(1, '?');
    switch (codePoint) {
    case U'\u00A0': // no-break space
    case U'\u2007': // figure space
    case U'\u202F': // narrow no-break space
    case U'\u2028': // line separator
    case U'\u2029': // paragraph separator
        return QByteArray(1, ' ');
    case U'\u00B4': // acute accent
    case U'\u2018': // left single quotation mark
    case U'\u2019': // right single quotation mark
    case U'\u201A': // single low-9 quotation mark
    case U'\u201B': // single high-reversed-9 quotation mark
    case U'\u2032': // prime
    case U'\u2039': // single left-pointing angle quotation mark
    case U'\u203A': // single right-pointing angle quotation mark
        return QByteArray(1, '\'');
    case U'\u00AB': // left-pointing double angle quotation mark
    case U'\u00BB': // right-pointing double angle quotation mark
    case U'\u201C': // left double quotation mark
    case U'\u201D': // right double quotation mark
    case U'\u201E': // double low-9 quotation mark
    case U'\u201F': // double high-reversed-9 quotation mark
    case U'\u2033': // double prime
        return QByteArray(1, '"');
    case U'\u2010': // hyphen
    case U'\u2011': // non-breaking hyphen
    case U'\u2012': // figure dash
    case U'\u2013': // en dash
    case U'\u2014': // em dash
    case U'\u2015': // horizontal bar
    case U'\u2212': // minus sign
        return QByteArray(1, '-');
    case U'\u2022': // bullet
    case U'\u00B7': // middle dot
        return QByteArray(1, '.');
    case U'\u2026': // horizontal ellipsis
        return QByteArrayLiteral("...");
    case U'\u0152': // Œ
        return QByteArrayLiteral("OE");
    case U'\u0153': // œ
        return QByteArrayLiteral("oe");
    case U'\u20AC': // euro sign
        return QByteArrayLiteral("EUR");
    case U'\u2122': // trade mark sign
        return QByteArrayLiteral("TM");
    case U'\u0141': // Ł
        return QByteArray(1, 'L');
    case U'\u0142': // ł
        return QByteArray(1, 'l');
    case U'\u0110': // Đ
        return QByteArray(1, 'D');
    case U'\u0111': // đ
        return QByteArray(1, 'd');
    case U'\u0131': // dotless i
        return QByteArray(1, 'i');
    default:
        break;
    }
    if (codePoint <= 0xFF)
        return QByteArray(1, char(codePoint));
    // Spaces of other widths are spaces; zero-width characters and
    // combining marks (an accent written after its letter) print nothing.
    if (codePoint >= 0x2000 && codePoint <= 0x200A)
        return QByteArray(1, ' ');
    if ((codePoint >= 0x200B && codePoint <= 0x200F) || codePoint == 0xFEFF ||
        (codePoint >= 0x2060 && codePoint <= 0x2064))
        return QByteArray();
    if (QChar::category(codePoint) == QChar::Mark_NonSpacing)
        return QByteArray();
    // A letter with another accent: the letter its canonical decomposition
    // starts with (ą → a, č → c, ŝ → s), when that one prints.
    if (QChar::decompositionTag(codePoint) == QChar::Canonical) {
        const QString parts = QChar::decomposition(codePoint);
        const char32_t base = QStringView(parts).toUcs4().value(0);
        if (base > 0x20 && base < 0x7F)
            return QByteArray(1, char(base));
        if (base >= 0xA0 && base <= 0xFF)
            return QByteArray(1, char(base));
    }
    return QByteArray(1, '?');
}

QByteArray EscPosBuilder::styleChanges(const PosStyle &style, PosStyle &sent) const
{
    QByteArray bytes;
    if (style.align != sent.align) {
        bytes += ESC;
        bytes += 'a';
        bytes += char(style.align);
    }
    if (style.bold != sent.bold) {
        bytes += ESC;
        bytes += 'E';
        bytes += char(style.bold ? 1 : 0);
    }
    if (style.width != sent.width || style.height != sent.height) {
        bytes += GS;
        bytes += '!';
        bytes += char(16 * (style.width - 1) + (style.height - 1));
    }
    sent = style;
    return bytes;
}

QByteArray EscPosBuilder::position(int dots)
{
    QByteArray bytes;
    bytes += ESC;
    bytes += '$';
    bytes += char(dots & 0xFF);
    bytes += char((dots >> 8) & 0xFF);
    return bytes;
}

} // namespace velmo
