// Runner of the Qt Quick tests: the real "Velmo" module, offscreen, with a
// small "TestSupport" singleton to set environment variables between cases.

#include "services/locale/locale_service.h"

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(VelmoPlugin)

class TestSupport : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    Q_INVOKABLE void setEnv(const QString &name, const QString &value)
    {
        qputenv(name.toUtf8().constData(), value.toUtf8());
    }
    Q_INVOKABLE void unsetEnv(const QString &name) { qunsetenv(name.toUtf8().constData()); }
    Q_INVOKABLE void resetLocale() { velmo::LocaleService::instance().reset(); }
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        qmlRegisterSingletonInstance("TestSupport", 1, 0, "TestSupport", new TestSupport(engine));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(velmo, Setup)
#include "tst_qml.moc"
