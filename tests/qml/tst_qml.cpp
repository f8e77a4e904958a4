// Runner of the Qt Quick tests: the real "Velmo" module, offscreen, on a
// database file of its own, with a small "TestSupport" singleton to set
// environment variables and prepare rows between cases.

#include "services/database/database_service.h"
#include "services/database/sqlite.h"
#include "services/locale/locale_service.h"

#include <QQmlEngine>
#include <QTemporaryDir>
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

    // Empties the catalogue, orders and promotions of the runner's database.
    Q_INVOKABLE void resetDatabase()
    {
        auto &db = velmo::DatabaseService::instance().database();
        for (const char *table : {"order_items", "orders", "products", "categories", "promotions",
                                  "audit_log"}) {
            try {
                db.exec(QStringLiteral("DELETE FROM ") + QLatin1String(table));
            } catch (const velmo::sql::DatabaseError &) {
                // audit_log exists only once the audit service has started
            }
        }
    }
    // Runs one statement with bound parameters; returns its rows.
    Q_INVOKABLE QVariantList sql(const QString &statement, const QVariantList &params = {})
    {
        auto query = velmo::DatabaseService::instance().database().prepare(statement);
        query.bindAll(params);
        QVariantList rows;
        while (query.step())
            rows << query.row();
        return rows;
    }
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        qputenv("VELMO_DATA_DIR", m_dataDir.path().toUtf8());
        qputenv("VELMO_SCAN_SUBNETS", "127.0.0");
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        qmlRegisterSingletonInstance("TestSupport", 1, 0, "TestSupport", new TestSupport(engine));
    }

private:
    QTemporaryDir m_dataDir;
};

QUICK_TEST_MAIN_WITH_SETUP(velmo, Setup)
#include "tst_qml.moc"
