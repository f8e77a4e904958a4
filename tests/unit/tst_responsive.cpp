// Width classes and the design canvas scaling.

#include "core/responsive/responsive_helper.h"

#include <QSignalSpy>
#include <QTest>

using namespace velmo;

// Checks how widths map to layout classes and how sizes drawn for a 1920 by 1080 canvas scale to
// the window. The first test passes each row's width to static functions and needs no window size.
// The second works on the shared ResponsiveHelper instance, so its steps depend on order: each
// size set stays in force for the checks that follow it.
class TestResponsive : public QObject
{
    Q_OBJECT

private slots:
    void widthClasses_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<bool>("tablet");
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<bool>("kiosk");
        QTest::addColumn<int>("columns");
        QTest::addColumn<qreal>("padding");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("breakpoint");

        QTest::newRow("360") << 360.0 << false << false << false << 1 << 12.0 << "mobile"
                             << "MOBILE";
        QTest::newRow("450") << 450.0 << false << false << false << 1 << 12.0 << "mobile"
                             << "MOBILE";
        // One pixel past 450 only the breakpoint name changes; the layout, columns and padding
        // stay mobile until 768, so the two scales must not be merged.
        QTest::newRow("451") << 451.0 << false << false << false << 1 << 12.0 << "mobile"
                             << "TABLET";
        QTest::newRow("767") << 767.0 << false << false << false << 1 << 12.0 << "mobile"
                             << "TABLET";
        QTest::newRow("768") << 768.0 << true << false << false << 2 << 16.0 << "tablet"
                             << "TABLET";
        // The name is already DESKTOP here while isDesktop() stays false until 1024.
        QTest::newRow("801") << 801.0 << true << false << false << 2 << 16.0 << "tablet"
                             << "DESKTOP";
        QTest::newRow("1023") << 1023.0 << true << false << false << 2 << 16.0 << "tablet"
                              << "DESKTOP";
        QTest::newRow("1024") << 1024.0 << true << true << false << 3 << 24.0 << "desktop"
                              << "DESKTOP";
        QTest::newRow("1199") << 1199.0 << true << true << false << 3 << 24.0 << "desktop"
                              << "DESKTOP";
        // From 1200 the kiosk flag and the 32 padding start, but the fourth column waits for 1400.
        QTest::newRow("1200") << 1200.0 << true << true << true << 3 << 32.0 << "desktop"
                              << "DESKTOP";
        QTest::newRow("1399") << 1399.0 << true << true << true << 3 << 32.0 << "desktop"
                              << "DESKTOP";
        QTest::newRow("1400") << 1400.0 << true << true << true << 4 << 32.0 << "desktop"
                              << "DESKTOP";
        QTest::newRow("1920") << 1920.0 << true << true << true << 4 << 32.0 << "desktop"
                              << "DESKTOP";
        QTest::newRow("1921") << 1921.0 << true << true << true << 4 << 32.0 << "desktop"
                              << "4K";
    }

    void widthClasses()
    {
        QFETCH(qreal, width);
        QTEST(ResponsiveHelper::isTablet(width), "tablet");
        QTEST(ResponsiveHelper::isDesktop(width), "desktop");
        QTEST(ResponsiveHelper::isKiosk(width), "kiosk");
        QTEST(ResponsiveHelper::getGridColumns(width), "columns");
        QTEST(ResponsiveHelper::getResponsivePadding(width), "padding");
        QTEST(ResponsiveHelper::layoutFor(width), "layout");
        QTEST(ResponsiveHelper::breakpointName(width), "breakpoint");
    }

    void designCanvasScaling()
    {
        auto &helper = ResponsiveHelper::instance();
        QSignalSpy changed(&helper, &ResponsiveHelper::sizeChanged);
        helper.setWindowWidth(1280);
        helper.setWindowHeight(800);
        // Each setter notifies once, so width plus height give two signals; the spy has to exist
        // before the first setter.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(helper.w(1920), 1280.0);
        QCOMPARE(helper.h(1080), 800.0);
        QCOMPARE(helper.sp(24), 16.0); // text follows the width factor
        // Radii follow the smaller factor, here the width one.
        QCOMPARE(helper.r(20), 20.0 * 1280.0 / 1920.0);
        // 540 / 1080 = 0.5 is now below the width's 1280 / 1920 = 0.667, so the height decides and
        // 20 becomes 10.
        helper.setWindowHeight(540);
        QCOMPARE(helper.r(20), 10.0);
        // Back at 800 the signal count stands at 4. Width 1280 is in the kiosk class, so the
        // padding below starts from 32 and comes out near 21.3.
        helper.setWindowHeight(800);
        // Insets are the class's value scaled by the width factor.
        QCOMPARE(helper.padding(), 32.0 * 1280.0 / 1920.0);
        helper.setWindowWidth(1280);
        QCOMPARE(changed.count(), 4); // the same width again notifies nothing
        // At the canvas's own size the factor is 1, so lengths pass through unchanged.
        helper.setWindowWidth(1920);
        helper.setWindowHeight(1080);
        QCOMPARE(helper.w(100), 100.0);
    }
};

QTEST_GUILESS_MAIN(TestResponsive)
#include "tst_responsive.moc"
