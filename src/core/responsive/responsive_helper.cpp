/*
 * Sorts window widths into classes by fixed thresholds and holds the current window size, from
 * which the header's getters work out factors and classes on each read. Both setters share one
 * signal, so a change of either dimension refreshes every bound property.
 */
#include "core/responsive/responsive_helper.h"

namespace velmo {

ResponsiveHelper &ResponsiveHelper::instance()
{
    // Never deleted, so references to it stay valid through static destruction at exit.
    static ResponsiveHelper *helper = new ResponsiveHelper;
    return *helper;
}

int ResponsiveHelper::getGridColumns(qreal width)
{
    if (width >= 1400)
        return 4;
    if (width >= 1024)
        return 3;
    if (width >= 768)
        return 2;
    return 1;
}

qreal ResponsiveHelper::getResponsivePadding(qreal width)
{
    // Widest class first: 1300 passes all three tests and must stop at 32.
    if (isKiosk(width))
        return 32;
    if (isDesktop(width))
        return 24;
    if (isTablet(width))
        return 16;
    return 12;
}

QString ResponsiveHelper::breakpointName(qreal width)
{
    if (width <= 450)
        return QStringLiteral("MOBILE");
    if (width <= 800)
        return QStringLiteral("TABLET");
    if (width <= 1920)
        return QStringLiteral("DESKTOP");
    return QStringLiteral("4K");
}

QString ResponsiveHelper::layoutFor(qreal width)
{
    if (isDesktop(width))
        return QStringLiteral("desktop");
    if (isTablet(width))
        return QStringLiteral("tablet");
    return QStringLiteral("mobile");
}

void ResponsiveHelper::setWindowWidth(qreal width)
{
    // A zero or negative size is dropped and the last usable one kept, so the scaling factors stay
    // above zero.
    if (qFuzzyCompare(width, m_width) || width <= 0)
        return;
    m_width = width;
    emit sizeChanged();
}

void ResponsiveHelper::setWindowHeight(qreal height)
{
    if (qFuzzyCompare(height, m_height) || height <= 0)
        return;
    m_height = height;
    emit sizeChanged();
}

} // namespace velmo
