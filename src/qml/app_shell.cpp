#include "qml/app_shell.h"
#include "qml/formats.h"

#include "app/device_role.h"
#include "app/window_mode.h"
#include "l10n/app_localizations.h"
#include "platform/diagnostics.h"
#include "platform/paths.h"
#include "services/locale/locale_service.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJSEngine>
#include <QLocale>
#include <QQmlEngine>
#include <QQuickWindow>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace velmo {

namespace {

// The language service also under the small module "VelmoPlatform", for the
// module's own singletons: a singleton that imports "Velmo" from inside the
// module waits for the module's other singletons to load, and two such
// singletons wait for each other.
void registerPlatformTypes()
{
    qmlRegisterSingletonType<LocaleService>(
        "VelmoPlatform", 1, 0, "LocaleService", [](QQmlEngine *, QJSEngine *) -> QObject * {
            LocaleService *service = &LocaleService::instance();
            QJSEngine::setObjectOwnership(service, QJSEngine::CppOwnership);
            return service;
        });
    qmlRegisterSingletonType<Formats>("VelmoPlatform", 1, 0, "Formats",
                                      [](QQmlEngine *engine, QJSEngine *) -> QObject * {
                                          return new Formats(engine);
                                      });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(registerPlatformTypes)

AppShell::AppShell(QObject *parent) : QObject(parent) {}

AppShell *AppShell::create(QQmlEngine *engine, QJSEngine *)
{
    auto *shell = new AppShell(engine);
    shell->attach(engine);
    return shell;
}

bool AppShell::kioskModeFromEnvironment()
{
    return kioskWindowMode();
}

QString AppShell::databaseFile() const
{
    return paths::databaseFile();
}

QString AppShell::version() const
{
    return QCoreApplication::applicationVersion();
}

void AppShell::announceReady(QObject *object)
{
    auto *window = qobject_cast<QQuickWindow *>(object);
    if (!window || s_announced)
        return;
    s_announced = true;
    // frameSwapped comes from the render thread: one queued call, once.
    connect(
        window, &QQuickWindow::frameSwapped, window,
        [window] {
#ifdef __GLIBC__
            // What start-up used and freed (compiling the screens, reading
            // the database, hashing the first accounts' passwords) goes back
            // to the system rather than staying with the process.
            malloc_trim(0);
#endif
            consoleLine(QStringLiteral("Window ready: role \"%1\", %2 x %3, %4")
                            .arg(role::forStartOrder())
                            .arg(window->width())
                            .arg(window->height())
                            .arg(kioskWindowMode() ? QStringLiteral("full screen")
                                                   : QStringLiteral("window")));
        },
        Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    window->update();
}

void AppShell::attach(QQmlEngine *engine)
{
    m_engine = engine;
    connect(&LocaleService::instance(), &LocaleService::localeChanged, this,
            &AppShell::applyLocale);
    applyLocale();
}

void AppShell::applyLocale()
{
    const QString code = languageCode(LocaleService::instance().currentLocale());
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator.get());
        m_translator.reset();
    }
    // French is the source language: it needs no translation file.
    if (code != QLatin1String("fr")) {
        auto translator = std::make_unique<QTranslator>();
        if (translator->load(QStringLiteral(":/i18n/velmo_") + code + QStringLiteral(".qm"))) {
            QCoreApplication::installTranslator(translator.get());
            m_translator = std::move(translator);
            qCInfo(lcLocale) << "translation installed" << code;
        } else {
            qCWarning(lcLocale) << "no translation for" << code;
        }
    }
    QLocale::setDefault(QLocale(code));
    QGuiApplication::setLayoutDirection(LocaleService::instance().rightToLeft() ? Qt::RightToLeft
                                                                                : Qt::LeftToRight);
    if (m_engine)
        m_engine->retranslate();
}

} // namespace velmo
