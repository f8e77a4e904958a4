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

QString describe(char32_t codePoint)
{
    return QStringLiteral("\"%1\" (U+%2)")
        .arg(QString::fromUcs4(&codePoint, 1),
             QString::number(uint(codePoint), 16).toUpper().rightJustified(4, QLatin1Char('0')));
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
    for (const char32_t codePoint : QStringView(text).toUcs4()) {
        switch (codePoint) {
        case U'\u2019': // right single quotation mark
        case U'\u00B4': // acute accent
            bytes += '\'';
            continue;
        case U'\u00BB': // right-pointing double angle quotation mark
            bytes += '"';
            continue;
        case U'\u00A0': // no-break space
            bytes += ' ';
            continue;
        case U'\u2022': // bullet
            bytes += '.';
            continue;
        default:
            break;
        }
        if (codePoint > 0xFF)
            throw PosEncodingError(QStringLiteral("the character %1 has no ISO-8859-1 code")
                                       .arg(describe(codePoint))
                                       .toStdString());
        bytes += char(codePoint);
    }
    return bytes;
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
