// Window mode from KIOSK_MODE.

#include "app/window_mode.h"

#include <QTest>

using namespace velmo;

class TestWindowMode : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every data row; the variable belongs to the whole process, so a value set by one
    // row would otherwise reach the next.
    void cleanup() { qunsetenv("KIOSK_MODE"); }

    void kioskModeTable_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("fullScreen");
        // This text stands for an unset variable, which a string column cannot express;
        // kioskModeTable() turns it into qunsetenv().
        QTest::newRow("absent") << "<absent>" << true;
        QTest::newRow("kiosk") << "kiosk" << true;
        // Set but empty must differ from unset: only the latter gives full screen.
        QTest::newRow("empty") << "" << false;
        QTest::newRow("yes") << "yes" << false;
        QTest::newRow("true") << "true" << false;
        QTest::newRow("1") << "1" << false;
        QTest::newRow("KIOSK") << "KIOSK" << false;
        QTest::newRow("window") << "window" << false;
    }

    void kioskModeTable()
    {
        QFETCH(QString, value);
        if (value == QLatin1String("<absent>"))
            qunsetenv("KIOSK_MODE");
        else
            qputenv("KIOSK_MODE", value.toUtf8());
        QTEST(kioskWindowMode(), "fullScreen");
    }
};

QTEST_GUILESS_MAIN(TestWindowMode)
#include "tst_window_mode.moc"
