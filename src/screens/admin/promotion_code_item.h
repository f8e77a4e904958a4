#pragma once

#include "services/barcode/code_picture.h"

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace velmo {

// A promotion's code drawn by zint: `text` as a Code 128 barcode with its
// human-readable text under the bars ("code128"), or as a QR code of level L
// ("qr"), in `color` on a transparent background, `margin` pixels clear on
// every side. `valid` is false when the text cannot be encoded.
class PromotionCodeItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString symbology READ symbology WRITE setSymbology NOTIFY symbologyChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal margin READ margin WRITE setMargin NOTIFY marginChanged)
    Q_PROPERTY(bool valid READ isValid NOTIFY textChanged)
    // The text printed under the bars (Code 128); empty otherwise.
    Q_PROPERTY(QString humanReadableText READ humanReadableText NOTIFY textChanged)

public:
    explicit PromotionCodeItem(QQuickItem *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    QString symbology() const { return m_symbology; }
    void setSymbology(const QString &symbology);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal margin() const { return m_margin; }
    void setMargin(qreal margin);
    bool isValid() const { return m_picture.has_value(); }
    QString humanReadableText() const;

    void paint(QPainter *painter) override;

signals:
    void textChanged();
    void symbologyChanged();
    void colorChanged();
    void marginChanged();

private:
    void encode();

    QString m_text;
    QString m_symbology = QStringLiteral("code128");
    QColor m_color = Qt::black;
    qreal m_margin = 0;
    std::optional<CodePicture> m_picture;
};

} // namespace velmo
