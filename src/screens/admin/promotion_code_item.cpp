/*
 * Draws a promotion's text as a barcode or QR code in a Qt Quick item. A new text or symbology
 * goes through encode(), which rebuilds the stored picture and schedules a repaint. A new colour
 * or margin only repaints, since paint() applies both to the picture already made.
 */
#include "screens/admin/promotion_code_item.h"

#include <QPainter>

namespace velmo {

PromotionCodeItem::PromotionCodeItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void PromotionCodeItem::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    encode();
}

void PromotionCodeItem::setSymbology(const QString &symbology)
{
    if (m_symbology == symbology)
        return;
    m_symbology = symbology;
    emit symbologyChanged();
    encode();
}

void PromotionCodeItem::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    emit colorChanged();
    update();
}

void PromotionCodeItem::setMargin(qreal margin)
{
    if (qFuzzyCompare(m_margin, margin))
        return;
    m_margin = margin;
    emit marginChanged();
    update();
}

QString PromotionCodeItem::humanReadableText() const
{
    return m_picture ? m_picture->humanReadableText() : QString();
}

// Emits textChanged even when only the symbology changed, because validity and the readable text
// are notified through that signal. Any symbology other than "qr" is encoded as Code 128.
void PromotionCodeItem::encode()
{
    m_picture.reset();
    if (!m_text.isEmpty()) {
        m_picture = CodePicture::encode(m_symbology == QLatin1String("qr") ? CodeSymbology::qrCode
                                                                           : CodeSymbology::code128,
                                        m_text);
    }
    emit textChanged();
    update();
}

void PromotionCodeItem::paint(QPainter *painter)
{
    if (!m_picture)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF area = boundingRect().adjusted(m_margin, m_margin, -m_margin, -m_margin);
    m_picture->paint(*painter, area, m_color);
}

} // namespace velmo
