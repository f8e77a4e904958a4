/*
 * Walks a byte buffer once, turning printer commands and text into readable lines. run() takes one
 * byte at a time and hands each prefix byte to its handler, which consumes the command code and
 * its parameters so that the cursor rests on the next command. Text collects in segments that
 * remember the style in force when they began; a line feed, or a command with its own output line,
 * renders them and empties the list. The style itself outlives the line and changes only by
 * command. When data ends inside a command, a truncation marker is written and decoding stops.
 */
#include "escpos_decoder.h"

#include <QList>

namespace velmo {

namespace {

constexpr unsigned char DLE = 0x10;
constexpr unsigned char EOT = 0x04;
constexpr unsigned char LF = 0x0A;
constexpr unsigned char CR = 0x0D;
constexpr unsigned char HT = 0x09;
constexpr unsigned char ESC = 0x1B;
constexpr unsigned char FS = 0x1C;
constexpr unsigned char GS = 0x1D;

// The defaults are the state at the start of decoding and the one ESC @ restores: left, not bold,
// 1x1.
struct Style
{
    char align = 'L';
    bool bold = false;
    int width = 1;
    int height = 1;
};

// A run of text in one style. Text "A", bold on, text "B" gives two segments, shown as "[L] A | [L
// B] B"; neither is positioned, as no ESC $ came before them.
struct Segment
{
    bool positioned = false;
    int position = 0;
    bool started = false; // its style is fixed by its first text
    bool closed = false;  // a style change came after its text
    Style style;
    QString text;
};

QString hex(unsigned char byte)
{
    // Pads to two digits, so 5 becomes 0x05.
    return QStringLiteral("0x") + QString::number(uint(byte), 16).toUpper().rightJustified(2, u'0');
}

class Decoder
{
public:
    explicit Decoder(const QByteArray &bytes) : m_bytes(bytes) {}

    QStringList run()
    {
        while (m_at < m_bytes.size()) {
            const unsigned char byte = take();
            switch (byte) {
            case LF:
                endLine();
                break;
            // Dropped, so CR LF ends one line, not two.
            case CR:
                break;
            case ESC:
                escape();
                break;
            case GS:
                group();
                break;
            case FS:
                fieldSeparator();
                break;
            case DLE:
                dataLinkEscape();
                break;
            default:
                // Bytes from 0x20 up map straight to the code point of the same value, which is
                // ISO-8859-1: 0xE9 becomes é.
                if (byte == HT || byte >= 0x20)
                    addText(QString(QChar(ushort(byte))));
                else
                    addText(QLatin1Char('<') + hex(byte) + QLatin1Char('>'));
                break;
            }
        }
        // Segments still held here never got their line feed. They are rendered but not cleared,
        // so a Decoder is meant for a single run().
        if (!m_segments.isEmpty()) {
            m_lines.append(renderLine());
            m_lines.append(QStringLiteral("<no LF>"));
        }
        return m_lines;
    }

private:
    // Must be checked before take(), which reads and advances without a bounds check of its own.
    bool has(int count) const { return m_at + count <= m_bytes.size(); }
    unsigned char take() { return static_cast<unsigned char>(m_bytes.at(m_at++)); }

    // Reads `count` parameter bytes; false (and a marker) when the data ends
    // first.
    bool params(const QString &command, int count, QList<int> &out)
    {
        if (!has(count)) {
            flushPending();
            m_lines.append(QStringLiteral("<truncated %1>").arg(command));
            // Skips whatever is left, so the loop in run() ends and a half-read parameter is not
            // decoded as text. Callers must return at once when this gives false, since `out`
            // lacks the values they index.
            m_at = m_bytes.size();
            return false;
        }
        // Appends rather than replaces, so a second call for the same command continues the list:
        // GS V finds its feed amount in p[1].
        for (int i = 0; i < count; ++i)
            out.append(take());
        return true;
    }

    // A command that does not print: its marker on a line of its own. A line
    // under way is finished first.
    void marker(const QString &text)
    {
        flushPending();
        m_lines.append(text);
    }

    // Keeps output in the order of the bytes: "A" followed by ESC d 1 gives "[L] A" and then
    // "<feed 1>". With nothing pending it adds no line, where endLine() would add an empty one.
    void flushPending()
    {
        if (!m_segments.isEmpty())
            endLine();
    }

    static QString commandName(unsigned char prefix, unsigned char code)
    {
        const QString name = prefix == ESC  ? QStringLiteral("ESC")
                             : prefix == GS ? QStringLiteral("GS")
                             : prefix == FS ? QStringLiteral("FS")
                                            : QStringLiteral("DLE");
        // Space is left out of the printable range because it would be invisible in a marker; ESC
        // followed by a space shows as "ESC 0x20".
        const QString shown =
            code >= 0x21 && code < 0x7F ? QString(QChar(ushort(code))) : hex(code);
        return name + u' ' + shown;
    }

    // A command this decoder knows but does not render: shown inline.
    void inlineCommand(unsigned char prefix, unsigned char code, const QList<int> &values)
    {
        QString text = QLatin1Char('<') + commandName(prefix, code);
        for (int value : values)
            text += u' ' + QString::number(value);
        addText(text + QLatin1Char('>'));
    }

    void escape()
    {
        if (!has(1)) {
            marker(QStringLiteral("<truncated ESC>"));
            return;
        }
        const unsigned char code = take();
        const QString name = commandName(ESC, code);
        QList<int> p;
        switch (code) {
        case '@':
            // Must come before the reset: renderLine() gives a column without text the current
            // style, so resetting first would show the wrong one.
            flushPending();
            m_style = Style{};
            m_lines.append(QStringLiteral("<init>"));
            return;
        case '$':
            if (!params(name, 2, p))
                return;
            // Low byte first: parameters 180 and 1 give 180 + 256 = 436 dots.
            startSegment(p[0] + 256 * p[1]);
            return;
        case 'a':
            if (!params(name, 1, p))
                return;
            changeStyle([&](Style &s) {
                // Accepts the number or its ASCII digit: 1 and '1' (49) both centre. Values other
                // than 1 and 2 fall back to left.
                const int n = p[0] >= '0' ? p[0] - '0' : p[0];
                s.align = n == 1 ? 'C' : n == 2 ? 'R' : 'L';
            });
            return;
        case 'E':
            if (!params(name, 1, p))
                return;
            // Only the lowest bit counts, so 1 turns bold on and 2 turns it off.
            changeStyle([&](Style &s) { s.bold = (p[0] & 1) != 0; });
            return;
        case '!':
            if (!params(name, 1, p))
                return;
            // Sets bold and both sizes together, so a bit left clear switches its attribute off:
            // 0x30 gives 2x2 without bold, and 0 returns to plain 1x1. Alignment is kept.
            changeStyle([&](Style &s) {
                s.bold = (p[0] & 0x08) != 0;
                s.height = (p[0] & 0x10) ? 2 : 1;
                s.width = (p[0] & 0x20) ? 2 : 1;
            });
            return;
        case 'd':
            if (!params(name, 1, p))
                return;
            marker(QStringLiteral("<feed %1>").arg(p[0]));
            return;
        case '2':
            inlineCommand(ESC, code, p);
            return;
        case '-':
        case '3':
        case 'G':
        case 'J':
        case 'M':
        case 'R':
        case 'V':
        case 'r':
        case 't':
        case '{':
        case ' ':
            if (params(name, 1, p))
                inlineCommand(ESC, code, p);
            return;
        case 'c':
            if (params(name, 2, p))
                inlineCommand(ESC, code, p);
            return;
        case 'p':
            if (params(name, 3, p))
                inlineCommand(ESC, code, p);
            return;
        default:
            // The parameter count of an unlisted code is unknown, so none is consumed; bytes that
            // follow are decoded as ordinary input.
            inlineCommand(ESC, code, p);
            return;
        }
    }

    void group()
    {
        if (!has(1)) {
            marker(QStringLiteral("<truncated GS>"));
            return;
        }
        const unsigned char code = take();
        const QString name = commandName(GS, code);
        QList<int> p;
        switch (code) {
        case '!':
            if (!params(name, 1, p))
                return;
            // Width is in the high half and height in the low half, each stored less one: 0x11
            // gives 2x2 and 0x70 gives 8x1. Bold is not touched.
            changeStyle([&](Style &s) {
                s.width = ((p[0] >> 4) & 0x07) + 1;
                s.height = (p[0] & 0x07) + 1;
            });
            return;
        case 'V': {
            if (!params(name, 1, p))
                return;
            const int m = p[0];
            // These two modes carry one more byte, the feed before the cut: 66 then 3 gives
            // "<partial cut after feed 3>". The other modes must not read it, or they would
            // swallow the start of the next command.
            if (m == 65 || m == 66) {
                if (!params(name, 1, p))
                    return;
                marker(QStringLiteral("<%1 after feed %2>")
                           .arg(m == 65 ? QStringLiteral("cut") : QStringLiteral("partial cut"))
                           .arg(p[1]));
            } else if (m == 0 || m == 48) {
                marker(QStringLiteral("<cut>"));
            } else if (m == 1 || m == 49) {
                marker(QStringLiteral("<partial cut>"));
            } else {
                marker(QStringLiteral("<GS V %1>").arg(m));
            }
            return;
        }
        case 'B':
        case 'H':
        case 'a':
        case 'f':
        case 'h':
        case 'w':
            if (params(name, 1, p))
                inlineCommand(GS, code, p);
            return;
        case 'L':
        case 'W':
            if (params(name, 2, p))
                inlineCommand(GS, code, p);
            return;
        case '(': {
            // GS ( fn pL pH and pL + 256 × pH bytes.
            if (!params(name, 3, p))
                return;
            const int length = p[1] + 256 * p[2];
            if (!has(length)) {
                marker(QStringLiteral("<truncated %1>").arg(name));
                m_at = m_bytes.size();
                return;
            }
            // The payload is skipped and only its size reported; left in place it would be decoded
            // as text and commands.
            m_at += length;
            addText(QStringLiteral("<GS ( %1, %2 bytes>").arg(QChar(ushort(p[0]))).arg(length));
            return;
        }
        case 'k': {
            if (!params(name, 1, p))
                return;
            const int m = p[0];
            QByteArray data;
            // Two layouts: modes up to 6 end their data with a zero byte, higher ones give a
            // length byte first. The cursor moves past the terminator in the first case, so the
            // zero does not show up as "<0x00>".
            if (m <= 6) {
                const int end = m_bytes.indexOf('\0', m_at);
                if (end < 0) {
                    marker(QStringLiteral("<truncated %1>").arg(name));
                    m_at = m_bytes.size();
                    return;
                }
                data = m_bytes.mid(m_at, end - m_at);
                m_at = end + 1;
            } else {
                if (!params(name, 1, p))
                    return;
                if (!has(p[1])) {
                    marker(QStringLiteral("<truncated %1>").arg(name));
                    m_at = m_bytes.size();
                    return;
                }
                data = m_bytes.mid(m_at, p[1]);
                m_at += p[1];
            }
            addText(QStringLiteral("<barcode %1: %2>").arg(m).arg(QString::fromLatin1(data)));
            return;
        }
        case 'v': {
            // GS v 0 m xL xH yL yH and the raster data.
            if (!params(name, 6, p))
                return;
            const int widthBytes = p[2] + 256 * p[3];
            const int heightDots = p[4] + 256 * p[5];
            const int length = widthBytes * heightDots;
            if (!has(length)) {
                marker(QStringLiteral("<truncated %1>").arg(name));
                m_at = m_bytes.size();
                return;
            }
            m_at += length;
            // Each byte of a row holds eight dots, so 48 bytes show as a width of 384.
            marker(QStringLiteral("<raster image %1x%2 dots>").arg(widthBytes * 8).arg(heightDots));
            return;
        }
        default:
            inlineCommand(GS, code, p);
            return;
        }
    }

    void fieldSeparator()
    {
        if (!has(1)) {
            marker(QStringLiteral("<truncated FS>"));
            return;
        }
        const unsigned char code = take();
        const QString name = commandName(FS, code);
        QList<int> p;
        switch (code) {
        // Both return without output and without ending the line, so text on either side stays in
        // one segment.
        case '.': // Kanji mode off: the normal state of these tickets.
        case '&': // Kanji mode on.
            return;
        case '!':
        case '-':
        case 'C':
        case 'W':
            if (params(name, 1, p))
                inlineCommand(FS, code, p);
            return;
        default:
            inlineCommand(FS, code, p);
            return;
        }
    }

    void dataLinkEscape()
    {
        if (!has(1)) {
            marker(QStringLiteral("<truncated DLE>"));
            return;
        }
        const unsigned char code = take();
        QList<int> p;
        if (code == EOT) {
            // The marker finishes a line under way, so a request arriving in mid-line splits that
            // line in the output.
            if (params(QStringLiteral("DLE EOT"), 1, p))
                marker(QStringLiteral("<status request %1>").arg(p[0]));
            return;
        }
        if (code == 0x05) { // DLE ENQ n
            if (params(QStringLiteral("DLE ENQ"), 1, p))
                marker(QStringLiteral("<DLE ENQ %1>").arg(p[0]));
            return;
        }
        if (code == 0x14) { // DLE DC4 fn m t
            if (params(QStringLiteral("DLE DC4"), 3, p))
                marker(QStringLiteral("<DLE DC4 %1 %2 %3>").arg(p[0]).arg(p[1]).arg(p[2]));
            return;
        }
        addText(QStringLiteral("<DLE %1>").arg(hex(code)));
    }

    // Applies the change at once but closes only a segment that has text. Several changes in a row
    // before any text therefore add up in one segment, which takes the final style.
    template <typename Change> void changeStyle(Change change)
    {
        change(m_style);
        if (!m_segments.isEmpty() && m_segments.last().started)
            m_segments.last().closed = true;
    }

    void startSegment(int position)
    {
        // A column left empty keeps the style it was given.
        if (!m_segments.isEmpty() && !m_segments.last().started) {
            // Fixes the style now, because renderLine() would otherwise give this column whatever
            // style is current at the end of the line.
            m_segments.last().started = true;
            m_segments.last().style = m_style;
        }
        Segment segment;
        segment.positioned = true;
        segment.position = position;
        m_segments.append(segment);
    }

    // Inline command markers come through here too, so they count as text: they start a segment
    // and fix its style.
    void addText(const QString &text)
    {
        if (m_segments.isEmpty() || m_segments.last().closed)
            m_segments.append(Segment{});
        Segment &segment = m_segments.last();
        if (!segment.started) {
            segment.started = true;
            segment.style = m_style;
        }
        segment.text += text;
    }

    void endLine()
    {
        m_lines.append(renderLine());
        // Only the segments go; m_style stays, so bold set on one line still holds on the next.
        m_segments.clear();
    }

    QString renderLine()
    {
        QStringList parts;
        const bool several = m_segments.size() > 1;
        for (Segment &segment : m_segments) {
            // Reached by a last column that received no text. ESC $ 0 and a line feed give "[L]",
            // whereas a line feed alone has no segments and gives an empty string.
            if (!segment.started)
                segment.style = m_style;
            const Style &s = segment.style;
            QString attributes(QChar::fromLatin1(s.align));
            if (s.bold)
                attributes += QStringLiteral(" B");
            if (s.width != 1 || s.height != 1)
                attributes += QStringLiteral(" %1x%2").arg(s.width).arg(s.height);
            // Position 0 is shown only beside other segments, where it helps tell the columns
            // apart.
            if (segment.positioned && (several || segment.position != 0))
                attributes += QStringLiteral(" @%1").arg(segment.position);
            QString part = QLatin1Char('[') + attributes + QLatin1Char(']');
            if (!segment.text.isEmpty())
                part += u' ' + segment.text;
            parts.append(part);
        }
        return parts.join(QStringLiteral(" | "));
    }

    // A reference, not a copy: the caller's buffer must outlive the decoder, as it does in
    // decodeEscPosLines().
    const QByteArray &m_bytes;
    qsizetype m_at = 0;
    Style m_style;
    QList<Segment> m_segments;
    QStringList m_lines;
};

} // namespace

QStringList decodeEscPosLines(const QByteArray &bytes)
{
    return Decoder(bytes).run();
}

QString decodeEscPos(const QByteArray &bytes)
{
    const QStringList lines = decodeEscPosLines(bytes);
    // No lines gives an empty result rather than a lone newline.
    return lines.isEmpty() ? QString() : lines.join(u'\n') + u'\n';
}

} // namespace velmo
