#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

class QPainter;

namespace velmo {

// The symbols a promotion is shown with: its barcode as Code 128 and its QR
// code (error-correction level L, version chosen from the data).
enum class CodeSymbology { code128, qrCode };

// A symbol laid out by zint: its bars or modules as rectangles and its
// human-readable text, in zint's own units. Drawn with QPainter at any size,
// foreground only: what lies between the bars is left as it was, so the
// picture sits on whatever is under it.
class CodePicture
{
public:
    // The symbol of `text`, or none when zint cannot encode it (`error`
    // then holds zint's reason).
    static std::optional<CodePicture> encode(CodeSymbology symbology, const QString &text,
                                             QString *error = nullptr);

    CodeSymbology symbology() const { return m_symbology; }
    // The size in zint's units, quiet zones and text included.
    QSizeF size() const { return m_size; }
    // The human-readable text printed under the bars (Code 128), or empty.
    QString humanReadableText() const;

    // Draws the symbol filling `target`: Code 128 stretched to it (its text
    // kept upright at the width's scale), a QR code square and centred.
    void paint(QPainter &painter, const QRectF &target, const QColor &foreground = Qt::black) const;

    // The symbol drawn on `background` in an image of `size` pixels, with
    // `margin` pixels left clear on every side.
    QImage toImage(const QSize &size, int margin = 0, const QColor &background = Qt::white) const;

private:
    struct Text
    {
        QPointF position; // baseline point, see alignment
        double fontSize = 0;
        int alignment = 0; // 0 centre, 1 left, 2 right
        QString text;
    };

    CodeSymbology m_symbology = CodeSymbology::code128;
    QSizeF m_size;
    QList<QRectF> m_bars;
    QList<Text> m_texts;
};

} // namespace velmo
