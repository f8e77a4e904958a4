/*
 * Turns text into a Code 128 or QR symbol with zint and draws it with QPainter. encode() copies
 * zint's vector layout into Qt values, so the finished picture needs nothing from zint. paint()
 * scales those values from zint's units into a target rectangle, and toImage() runs paint() over a
 * filled image.
 */
#include "services/barcode/code_picture.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <memory>
#include <zint.h>

namespace velmo {

namespace {

struct SymbolDeleter
{
    // Runs on each return path of encode() and frees the vector lists with the symbol, so whatever
    // the picture keeps must be copied out first.
    void operator()(zint_symbol *symbol) const { ZBarcode_Delete(symbol); }
};

// Error-correction level L.
constexpr int kQrEccLow = 1;

} // namespace

// `error` is written only on failure, and only when the caller passed one; success leaves it
// untouched.
std::optional<CodePicture> CodePicture::encode(CodeSymbology symbology, const QString &text,
                                               QString *error)
{
    const std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol) {
        if (error)
            *error = QStringLiteral("Out of memory");
        return std::nullopt;
    }
    if (symbology == CodeSymbology::code128) {
        symbol->symbology = BARCODE_CODE128;
        symbol->show_hrt = 1;
        // Readers need the quiet zones on both sides.
        symbol->output_options |= BARCODE_QUIET_ZONES;
    } else {
        symbol->symbology = BARCODE_QRCODE;
        symbol->option_1 = kQrEccLow;
        symbol->option_2 = 0; // version from the data
    }
    // The text is UTF-8: a character the symbol cannot carry is refused,
    // not encoded as its bytes.
    symbol->input_mode = UNICODE_MODE;
    const QByteArray data = text.toUtf8();
    const int status = ZBarcode_Encode(
        symbol.get(), reinterpret_cast<const unsigned char *>(data.constData()), int(data.size()));
    // Codes below ZINT_ERROR are warnings and still yield a symbol. The order counts: the layout
    // is built only after encoding succeeded, and its pointer is checked last.
    if (status >= ZINT_ERROR || ZBarcode_Buffer_Vector(symbol.get(), 0) >= ZINT_ERROR ||
        !symbol->vector) {
        if (error)
            *error = QString::fromUtf8(symbol->errtxt);
        return std::nullopt;
    }

    CodePicture picture;
    picture.m_symbology = symbology;
    const zint_vector &vector = *symbol->vector;
    picture.m_size = QSizeF(vector.width, vector.height);
    for (const zint_vector_rect *rect = vector.rectangles; rect; rect = rect->next) {
        // Colour -1 is the foreground; the others are not used by these two.
        if (rect->colour == -1)
            picture.m_bars.append(QRectF(rect->x, rect->y, rect->width, rect->height));
    }
    for (const zint_vector_string *string = vector.strings; string; string = string->next) {
        Text entry;
        entry.position = QPointF(string->x, string->y);
        entry.fontSize = string->fsize;
        entry.alignment = string->halign;
        entry.text =
            QString::fromUtf8(reinterpret_cast<const char *>(string->text), string->length);
        picture.m_texts.append(entry);
    }
    return picture;
}

QString CodePicture::humanReadableText() const
{
    return m_texts.isEmpty() ? QString() : m_texts.constFirst().text;
}

void CodePicture::paint(QPainter &painter, const QRectF &target, const QColor &foreground) const
{
    // Also guards the divisions below; a default-constructed picture has an invalid size and draws
    // nothing.
    if (m_size.isEmpty() || target.isEmpty())
        return;
    double sx = target.width() / m_size.width();
    double sy = target.height() / m_size.height();
    QPointF origin = target.topLeft();
    if (m_symbology == CodeSymbology::qrCode) {
        // A 50 x 50 symbol in a 300 x 200 target has scales 6 and 4; taking 4 makes it 200 wide
        // and moves it 50 to the right.
        const double s = std::min(sx, sy);
        sx = sy = s;
        origin += QPointF((target.width() - m_size.width() * s) / 2,
                          (target.height() - m_size.height() * s) / 2);
    }

    painter.save();
    // An outline would widen the bars and narrow the gaps that readers measure.
    painter.setPen(Qt::NoPen);
    painter.setBrush(foreground);
    for (const QRectF &bar : m_bars) {
        painter.drawRect(QRectF(origin.x() + bar.x() * sx, origin.y() + bar.y() * sy,
                                bar.width() * sx, bar.height() * sy));
    }
    // drawText() uses the pen, which was switched off for the bars.
    painter.setPen(foreground);
    for (const Text &text : m_texts) {
        // With fontSize 10, sx 4 and sy 2, the factor is min(4, 3), giving 30 pixels. The floor of
        // 1 is there because Qt refuses a pixel size of 0.
        QFont font = painter.font();
        // Upright text at the width's scale, never taller than the height's.
        font.setPixelSize(std::max(1, int(text.fontSize * std::min(sx, sy * 1.5))));
        painter.setFont(font);
        const QFontMetricsF metrics(font);
        const double width = metrics.horizontalAdvance(text.text);
        double x = origin.x() + text.position.x() * sx;
        if (text.alignment == 0)
            x -= width / 2;
        else if (text.alignment == 2)
            x -= width;
        // The baseline stays within the target.
        const double y =
            std::min(origin.y() + text.position.y() * sy, target.bottom() - metrics.descent());
        painter.drawText(QPointF(x, y), text.text);
    }
    painter.restore();
}

QImage CodePicture::toImage(const QSize &size, int margin, const QColor &background) const
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, and paint() covers only the foreground.
    image.fill(background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A margin of half the size or more leaves an empty target, so only the background remains.
    paint(painter, QRectF(QPointF(margin, margin), QSizeF(size) - QSizeF(2 * margin, 2 * margin)));
    painter.end();
    return image;
}

} // namespace velmo
