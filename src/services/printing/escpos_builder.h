#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <stdexcept>

namespace velmo {

// Horizontal alignment of printed text; the values are those of ESC a n.
enum class PosAlign { left = 0, center = 1, right = 2 };

// The character style of printed text: emphasis, alignment and the width and
// height multipliers (1 to 8).
struct PosStyle
{
    bool bold = false;
    PosAlign align = PosAlign::left;
    int width = 1;
    int height = 1;

    bool operator==(const PosStyle &) const = default;
};

// One column of a row: its text, its width in grid units and its style.
struct PosColumn
{
    QString text;
    int width = 0;
    PosStyle style;
};

// ESC/POS bytes for an 80 mm receipt printer: a line of 558 dots, 48
// characters at normal width, rows on a grid of 12 units. No character code
// table is ever selected: text goes out as ISO-8859-1, every character
// printable (see encode()).
//
// The builder remembers the style it last emitted and writes only the
// changes. Every call returns the bytes of one whole element; a call that
// throws returns nothing and leaves the remembered style as it was, so the
// caller can stop cleanly at the element that failed.
class EscPosBuilder
{
public:
    static constexpr int kLineDots = 558;
    static constexpr int kCharsPerLine = 48;
    static constexpr int kGridUnits = 12;
    // Space kept free at the right end of a column.
    static constexpr int kColumnGap = 5;

    // ESC @: resets the printer, and the remembered style to the printer's
    // own (left, not bold, 1 × 1).
    QByteArray initialize();

    // A full-width line: ESC $ 0 0, the style changes, FS ., the text, LF.
    QByteArray text(const QString &text, const PosStyle &style = {});

    // An empty full-width line in the normal style; it also resets the style.
    QByteArray emptyLine();

    // A row of columns whose widths add up to 12 units: for each column
    // ESC $ nL nH, the style changes, FS ., its text; then one LF. Throws
    // std::invalid_argument for a bad grid.
    QByteArray row(const QList<PosColumn> &columns);

    // ESC d n: prints what is buffered and feeds n lines (0 to 255).
    QByteArray feed(int lines);

    // Five LF, then GS V 48 (full cut).
    QByteArray cut();

    // The style the printer is in after the bytes returned so far.
    PosStyle currentStyle() const { return m_sent; }

    // Width of one character in dots: 558 / 48 times the width multiplier.
    static double charWidth(const PosStyle &style);
    // Position in dots of grid unit j: 0 for 0, else j × 558 / 12 − 1.
    static double gridPosition(int unit);
    // The dot where a column's text starts: its left edge, or for right
    // alignment its right edge less the gap and the text's width; rounded
    // to the nearest dot, never below 0.
    static int columnStart(int startUnit, int widthUnits, const PosStyle &style, int textLength);
    // How many characters a column holds.
    static int columnCapacity(int startUnit, int widthUnits, const PosStyle &style);

    // The text as the printer receives it, in ISO-8859-1, never failing and
    // never a command: what the code page lacks goes out as its closest
    // plain form (œ → oe, Œ → OE, € → EUR, typographic quotes, dashes,
    // ellipsis, bullets and special spaces to their plain forms, a letter
    // with another accent to its bare letter), anything else as "?".
    // Control characters are "?" (tab and line breaks a space), so no text
    // can open the drawer or cut the paper.
    static QByteArray encode(const QString &text);
    // The bytes of one character (none, one or several).
    static QByteArray printable(char32_t codePoint);

private:
    QByteArray styleChanges(const PosStyle &style, PosStyle &sent) const;
    static QByteArray position(int dots);

    PosStyle m_sent;
};

} // namespace velmo
