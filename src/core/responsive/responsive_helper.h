#pragma once

#include <QObject>
#include <QString>

namespace velmo {

// Width classes of the window (logical pixels, unscaled) and the scaling of
// the 1920 x 1080 design canvas to the window: widths and text by the width
// factor, heights by the height factor, corner radii by the smaller of both.
class ResponsiveHelper : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qreal windowWidth READ windowWidth WRITE setWindowWidth NOTIFY sizeChanged)
    Q_PROPERTY(qreal windowHeight READ windowHeight WRITE setWindowHeight NOTIFY sizeChanged)
    Q_PROPERTY(qreal widthFactor READ widthFactor NOTIFY sizeChanged)
    Q_PROPERTY(qreal heightFactor READ heightFactor NOTIFY sizeChanged)
    Q_PROPERTY(qreal textFactor READ widthFactor NOTIFY sizeChanged)
    Q_PROPERTY(qreal radiusFactor READ radiusFactor NOTIFY sizeChanged)
    Q_PROPERTY(bool tablet READ tablet NOTIFY sizeChanged)
    Q_PROPERTY(bool desktop READ desktop NOTIFY sizeChanged)
    Q_PROPERTY(bool kiosk READ kiosk NOTIFY sizeChanged)
    Q_PROPERTY(int gridColumns READ gridColumns NOTIFY sizeChanged)
    Q_PROPERTY(qreal padding READ padding NOTIFY sizeChanged)
    Q_PROPERTY(QString breakpoint READ breakpoint NOTIFY sizeChanged)

public:
    static constexpr qreal kDesignWidth = 1920;
    static constexpr qreal kDesignHeight = 1080;

    static ResponsiveHelper &instance();

    static bool isTablet(qreal width) { return width >= 768; }
    static bool isDesktop(qreal width) { return width >= 1024; }
    static bool isKiosk(qreal width) { return width >= 1200; }
    static int getGridColumns(qreal width);
    // Equal insets on all sides, before scaling by the width factor.
    static qreal getResponsivePadding(qreal width);
    // "MOBILE" 0-450, "TABLET" 451-800, "DESKTOP" 801-1920, "4K" above.
    static QString breakpointName(qreal width);
    // Which of ResponsiveWidget's three layouts a window of this width shows.
    static QString layoutFor(qreal width);

    qreal windowWidth() const { return m_width; }
    qreal windowHeight() const { return m_height; }
    void setWindowWidth(qreal width);
    void setWindowHeight(qreal height);
    qreal widthFactor() const { return m_width / kDesignWidth; }
    qreal heightFactor() const { return m_height / kDesignHeight; }
    qreal radiusFactor() const { return qMin(widthFactor(), heightFactor()); }
    bool tablet() const { return isTablet(m_width); }
    bool desktop() const { return isDesktop(m_width); }
    bool kiosk() const { return isKiosk(m_width); }
    int gridColumns() const { return getGridColumns(m_width); }
    qreal padding() const { return getResponsivePadding(m_width) * widthFactor(); }
    QString breakpoint() const { return breakpointName(m_width); }

    // Design-canvas lengths scaled to the window. (QML has the same four as
    // JavaScript functions, which bindings can follow.)
    qreal w(qreal designWidth) const { return designWidth * widthFactor(); }
    qreal h(qreal designHeight) const { return designHeight * heightFactor(); }
    qreal sp(qreal designTextSize) const { return designTextSize * widthFactor(); }
    qreal r(qreal designRadius) const { return designRadius * radiusFactor(); }

signals:
    void sizeChanged();

private:
    ResponsiveHelper() = default;
    qreal m_width = kDesignWidth;
    qreal m_height = kDesignHeight;
};

} // namespace velmo
