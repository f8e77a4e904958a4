// Program entry of every device: reads the role and window mode, opens the
// database, then starts the screen tree with the splash.

#include "app/device_role.h"
#include "app/router.h"
#include "app/window_mode.h"
#include "platform/diagnostics.h"
#include "platform/paths.h"
#include "qml/app_shell.h"
#include "qml/kiosk_network_factory.h"
#include "services/auth/auth_service.h"
#include "services/auth/maintenance_pin.h"
#include "services/database/database_service.h"
#include "services/database/idle_checkpoint.h"
#include "services/menu/menu_import.h"
#include "services/network/network_detection_service.h"
#include "services/network/pairing_command.h"
#include "services/trust/pairing_codes.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>

// Has to stay at global scope, outside any namespace, because the macro refers to the plugin's
// registration function by its global name. The reference makes the linker keep the statically
// linked QML plugin.
Q_IMPORT_QML_PLUGIN(VelmoPlugin)

namespace {

const char *kEnvironmentHelp = R"(
Environment:
  DEVICE_ROLE         kiosk (default), kitchen, restaurant, admin or board
                      (the pickup screen)
  DEVICE_ID           identity of this device (default: "device_" + start time in ms)
  KIOSK_MODE          "kiosk" or absent: full screen, always on top;
                      anything else: a 1200 x 800 window
  VELMO_DATA_DIR      data directory (default: /var/lib/velmo-fast-food,
                      C:\ProgramData\VelmoFastFood on Windows)
  VELMO_SCAN_SUBNETS  comma-separated /24 bases that network probes cover
                      instead of the interfaces' own subnets (e.g. 127.0.0)
  VELMO_PRINTER_PROBE_ADDRESSES
                      comma-separated addresses that the hardware settings
                      screen tries on port 9100 instead of its four usual
                      printer addresses (e.g. 127.0.0.200)
  VELMO_KIOSK_LISTEN  address:port that the kiosk's server binds instead of
                      every IPv4 address on port 8080 (e.g. 127.0.0.1:18080)
  VELMO_NETWORK_QUICK_ADDRESSES
                      comma-separated addresses that the network setup
                      screen offers as quick choices instead of its usual
                      ones (e.g. 127.0.0.110)

Files (in the data directory):
  kiosk_pairing.json  staff devices: the pairing with the kiosk (token and
                      the kiosk's certificate fingerprint), owner-only;
                      written by the network setup screen or --pair

Settings (settings.ini in the data directory):
  kiosk/address       staff devices: the kiosk's IPv4 address, remembered
                      once a read of the kiosk worked there and tried first
                      at start; the network is scanned only when it does
                      not answer as the kiosk.
                      Set it by hand for a hub with a fixed address.
  device/name         the name a kiosk gives when peers look for it
                      (default: DEVICE_ID)
  cloud/base_url      the kiosk: the cloud back-office's API base address
                      (https://...); its orders are queued and pushed there.
                      Absent: no cloud synchronisation.
  cloud/token         sent to the back-office as "Authorization: Bearer"
  cloud/ca_file       PEM certificate authorities trusted for the
                      back-office besides the system's
)";

// Used for the main window and for the startup error window, so both follow the same mode. A
// window without a screen skips the placement and is still shown.
void showWindow(QQuickWindow *window)
{
    if (velmo::kioskWindowMode()) {
        // Cover the screen even where no window manager handles full screen.
        if (QScreen *screen = window->screen())
            window->setGeometry(screen->geometry());
        window->showFullScreen();
        window->setFlag(Qt::WindowStaysOnTopHint, true);
        return;
    }
    window->resize(velmo::kWindowedWidth, velmo::kWindowedHeight);
    if (QScreen *screen = window->screen()) {
        const QRect area = screen->availableGeometry();
        // setPosition() takes the top left corner, so half the window's size is taken off the
        // centre. For a 1200 x 800 window on a free area of 1920 x 1080 at 0,0 the centre is
        // 959,539 and the corner lands at 359,139.
        window->setPosition(area.center() -
                            QPoint(velmo::kWindowedWidth / 2, velmo::kWindowedHeight / 2));
    }
    window->show();
}

// Shows why the program cannot start and waits for the window to close.
int reportStartupFailure(QGuiApplication &app, QQmlApplicationEngine &engine,
                         const QString &message, bool interactive)
{
    velmo::consoleLine(message);
    if (!interactive)
        return 1;
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Velmo/app/StartupErrorWindow.qml")));
    QObject *object = component.createWithInitialProperties({{QStringLiteral("message"), message}});
    auto *window = qobject_cast<QQuickWindow *>(object);
    // The cast gives null both when the component failed to load and when its root is not a
    // window; the console line has by then already told the reason.
    if (!window)
        return 1;
    showWindow(window);
    app.exec();
    // The created object belongs to this function. It is deleted here, while the engine that
    // main() holds still exists, because a QML object should not outlive its engine.
    delete window;
    return 1;
}

// Loads every screen of the device's role once the start order is done,
// then quits: 0 when all load, 1 with the reasons otherwise.
void runSelfTest(QObject *root)
{
    auto *initializer = root->findChild<QObject *>(QStringLiteral("appInitializer"));
    auto check = [root, initializer]() {
        auto *view = root->findChild<QObject *>(QStringLiteral("routerView"));
        if (!view) {
            velmo::consoleLine(QStringLiteral("self-test: the router's view did not appear"));
            QCoreApplication::exit(1);
            return;
        }
        QStringList failures;
        const QStringList paths = velmo::Router::pathsForCurrentRole();
        for (const QString &path : paths) {
            QVariant reason;
            QMetaObject::invokeMethod(view, "tryCreate", Q_RETURN_ARG(QVariant, reason),
                                      Q_ARG(QVariant, path));
            if (!reason.toString().isEmpty())
                failures << path + QStringLiteral(": ") + reason.toString();
        }
        if (!failures.isEmpty()) {
            velmo::consoleLine(QStringLiteral("self-test failed:\n  ") +
                               failures.join(QStringLiteral("\n  ")));
            QCoreApplication::exit(1);
            return;
        }
        velmo::consoleLine(
            QStringLiteral("self-test passed: role \"%1\", screens %2")
                .arg(velmo::role::forStartOrder(), paths.join(QStringLiteral(", "))));
        QCoreApplication::exit(0);
    };
    if (!initializer) {
        velmo::consoleLine(QStringLiteral("self-test: no start order in the root component"));
        QCoreApplication::exit(1);
        return;
    }
    // A start that stops shows its reason on the splash: report what the
    // splash says.
    if (auto *startOrder = initializer->property("startOrder").value<QObject *>()) {
        auto *watch = new QTimer(root);
        watch->setInterval(20);
        QObject::connect(watch, &QTimer::timeout, root, [root, startOrder, watch] {
            if (startOrder->property("failure").toString().isEmpty())
                return;
            watch->stop();
            auto *message = root->findChild<QObject *>(QStringLiteral("splashMessage"));
            auto *failure = root->findChild<QObject *>(QStringLiteral("splashFailure"));
            velmo::consoleLine(
                QStringLiteral("self-test: the splash shows: %1 / %2")
                    .arg(message ? message->property("text").toString() : QString(),
                         failure ? failure->property("text").toString() : QString()));
            QCoreApplication::exit(1);
        });
        watch->start();
    }
    auto *timer = new QTimer(initializer);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, initializer, [initializer, timer, check]() {
        if (initializer->property("servicesReady").toBool()) {
            timer->stop();
            check();
        }
    });
    timer->start();
    QTimer::singleShot(60000, initializer, []() {
        velmo::consoleLine(QStringLiteral("self-test: the start order did not finish in 60 s"));
        QCoreApplication::exit(1);
    });
}

// The program's options. --import-menu is a console command: it opens the
// database, imports, prints the outcome and exits without a window.
struct Options
{
    QCommandLineOption selfTest{QStringLiteral("self-test"),
                                QStringLiteral("Load the root component and every screen of the "
                                               "role given by DEVICE_ROLE, then exit (0 = all "
                                               "loaded).")};
    QCommandLineOption splashMs{QStringLiteral("splash-ms"),
                                QStringLiteral("Keep the splash screen on for at least <ms> "
                                               "milliseconds (demonstrations, screenshots)."),
                                QStringLiteral("ms"), QStringLiteral("0")};
    QCommandLineOption importMenu{
        QStringLiteral("import-menu"),
        QStringLiteral("Import the menu file <file> (JSON: categories and products, pictures "
                       "relative to the file) into this device's database in one transaction, "
                       "then exit (1 with the reason when it fails). Opens no window."),
        QStringLiteral("file")};
    QCommandLineOption pair{
        QStringLiteral("pair"),
        QStringLiteral("Pair this staff device (role: DEVICE_ROLE, name: DEVICE_ID or the host "
                       "name) with the kiosk, using the pairing <code> the kiosk shows, then "
                       "exit (1 when it fails). Opens no window."),
        QStringLiteral("code")};
    QCommandLineOption kiosk{QStringLiteral("kiosk"),
                             QStringLiteral("With --pair: the kiosk's IPv4 <address> (default: "
                                            "the remembered one, else a search)."),
                             QStringLiteral("address")};
    QCommandLineOption pairingCode{
        QStringLiteral("pairing-code"),
        QStringLiteral("On the kiosk: make a pairing code for one staff device (valid 120 s, "
                       "used once), print it as the last line and exit. Opens no window.")};
    QCommandLineOption ifEmpty{QStringLiteral("if-empty"),
                               QStringLiteral("With --import-menu: import only when the database "
                                              "holds no category (exit 0 either way).")};
};

void describeApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("velmo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMO_VERSION));
    velmo::installLogPolicy();
}

// Parses the arguments; an exit code when the program ends here (help,
// version, a wrong argument).
std::optional<int> parseOptions(QCommandLineParser &parser, const Options &options)
{
    parser.setApplicationDescription(
        QStringLiteral("Velmo Fast Food: customer kiosk, kitchen display, manager dashboard and "
                       "admin back-office in one program."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(options.selfTest);
    parser.addOption(options.splashMs);
    parser.addOption(options.importMenu);
    parser.addOption(options.ifEmpty);
    parser.addOption(options.pairingCode);
    parser.addOption(options.pair);
    parser.addOption(options.kiosk);
    const QString helpText = parser.helpText() + QString::fromLatin1(kEnvironmentHelp);
    if (!parser.parse(QCoreApplication::arguments())) {
        velmo::consoleLine(parser.errorText());
        std::fputs(qPrintable(helpText), stderr);
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(helpText), stdout);
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        velmo::consoleLine(QStringLiteral("velmo ") + QStringLiteral(VELMO_VERSION));
        return 0;
    }
    if (parser.isSet(options.ifEmpty) && !parser.isSet(options.importMenu)) {
        velmo::consoleLine(QStringLiteral("--if-empty goes with --import-menu"));
        std::fputs(qPrintable(helpText), stderr);
        return 2;
    }
    if (parser.isSet(options.kiosk) && !parser.isSet(options.pair)) {
        velmo::consoleLine(QStringLiteral("--kiosk goes with --pair"));
        std::fputs(qPrintable(helpText), stderr);
        return 2;
    }
    return std::nullopt;
}

// Whether the device signs its staff in on accounts of its own: the kiosk,
// whose accounts every staff device of the installation signs in on, and a
// staff device never given a kiosk, which must be usable alone. A staff
// device given one (a remembered kiosk address, or a pairing) seeds no
// account and writes no first password; a users table it holds from
// before is left as it is and never read.
bool keepsOwnAccounts()
{
    if (velmo::role::isKioskForRouting())
        return true;
    if (velmo::NetworkDetectionService::rememberedAddress())
        return false;
    return !QFile::exists(
        QDir(velmo::paths::dataDirectory()).filePath(QStringLiteral("kiosk_pairing.json")));
}

// The database file and the accounts, as every start prepares them. Throws.
void openDatabase()
{
    velmo::DatabaseService::instance().initialize();
    if (keepsOwnAccounts())
        velmo::AuthService::instance().initializeUsersTable();
    // The kiosk's maintenance screen asks for a PIN: the first one is made
    // at the kiosk's first start, beside the first passwords.
    if (velmo::role::isKioskForRouting())
        velmo::MaintenancePin::instance().makeFirstPin();
}

QString cannotOpenDatabase(const std::exception &error)
{
    // Both values go into one arg() call, which replaces the markers in a single pass: a "%2"
    // inside the path is left as it is.
    return QStringLiteral("Cannot open the database %1: %2")
        .arg(velmo::paths::databaseFile(), QString::fromUtf8(error.what()));
}

// True when the arguments ask for something that needs no window: help,
// version, the menu import (or its --if-empty). Decided before the
// application object exists, so that these work on a machine without a
// display.
bool consoleOnlyRequested(int argc, char *argv[])
{
    static const char *const exact[] = {
        "-h",        "--help",        "-?",         "--help-all",    "-v",
        "--version", "--import-menu", "--if-empty", "--pairing-code"};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return false;
        for (const char *option : exact) {
            if (std::strcmp(argv[i], option) == 0)
                return true;
        }
        if (std::strncmp(argv[i], "--import-menu=", 14) == 0)
            return true;
        if (std::strcmp(argv[i], "--pair") == 0 || std::strncmp(argv[i], "--pair=", 7) == 0)
            return true;
    }
    return false;
}

// Makes a pairing code in the kiosk's database and prints it, last.
int printPairingCode()
{
    try {
        openDatabase();
        const QString code = velmo::PairingCodes(velmo::DatabaseService::instance()).make();
        velmo::consoleLine(QStringLiteral("Pairing code for one staff device, valid %1 s:")
                               .arg(velmo::PairingCodes::kValidSeconds));
        velmo::consoleLine(velmo::PairingCodes::displayForm(code));
        return 0;
    } catch (const std::exception &error) {
        velmo::consoleLine(QStringLiteral("Cannot make a pairing code in %1: %2")
                               .arg(velmo::paths::databaseFile(), QString::fromUtf8(error.what())));
        return 1;
    }
}

// Opening the database and importing have separate try blocks, so that each failure gets its own
// message. An application object and parsed arguments are needed first; both callers in main()
// have them by then.
int importMenu(const QCommandLineParser &parser, const Options &options)
{
    try {
        openDatabase();
    } catch (const std::exception &error) {
        velmo::consoleLine(cannotOpenDatabase(error));
        return 1;
    }
    const QString file = parser.value(options.importMenu);
    const auto mode = parser.isSet(options.ifEmpty) ? velmo::MenuImport::Mode::IfCatalogueEmpty
                                                    : velmo::MenuImport::Mode::Always;
    try {
        const velmo::MenuImportResult result = velmo::MenuImport().importFile(file, mode);
        // A catalogue that already has categories is no failure: the count is printed and the
        // result is still 0, so a setup script can repeat the command.
        if (!result.imported) {
            velmo::consoleLine(
                QStringLiteral("Menu not imported: the catalogue already has %1 categories")
                    .arg(result.existingCategories));
        } else {
            velmo::consoleLine(QStringLiteral("Menu imported from %1: %2 categories, %3 products")
                                   .arg(file)
                                   .arg(result.categories)
                                   .arg(result.products));
        }
        return 0;
    } catch (const std::exception &error) {
        velmo::consoleLine(QStringLiteral("Cannot import the menu %1: %2")
                               .arg(file, QString::fromUtf8(error.what())));
        return 1;
    }
}

// Runs the pairing on the application's event loop and ends it with the
// outcome's exit code.
int pairDevice(QCoreApplication &app, const QCommandLineParser &parser, const Options &options)
{
    // Started once the loop runs: an outcome known at once still ends it.
    QTimer::singleShot(0, &app,
                       [code = parser.value(options.pair), kiosk = parser.value(options.kiosk)] {
                           [](QString code, QString kiosk) -> QCoro::Task<> {
                               const int exitCode = co_await velmo::runPairCommand(code, kiosk);
                               QCoreApplication::exit(exitCode);
                           }(code, kiosk);
                       });
    return app.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    if (consoleOnlyRequested(argc, argv)) {
        QCoreApplication app(argc, argv);
        describeApplication();
        QCommandLineParser parser;
        const Options options;
        if (const std::optional<int> exitCode = parseOptions(parser, options))
            return *exitCode;
        if (parser.isSet(options.pair))
            return pairDevice(app, parser, options);
        if (parser.isSet(options.pairingCode))
            return printPairingCode();
        if (!parser.isSet(options.importMenu)) {
            velmo::consoleLine(QStringLiteral("Nothing to do without a window"));
            return 2;
        }
        return importMenu(parser, options);
    }

    // Small pictures (icons) share one texture, 2048 x 2048 by default: 16 MiB
    // held for the life of the window when drawing without a GPU. The
    // program's icons fit in a far smaller one; larger pictures get textures
    // of their own either way.
    for (const char *name : {"QSG_ATLAS_WIDTH", "QSG_ATLAS_HEIGHT"}) {
        if (!qEnvironmentVariableIsSet(name))
            qputenv(name, "512");
    }

    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Velmo Fast Food"));
    describeApplication();

    QCommandLineParser parser;
    const Options options;
    if (const std::optional<int> exitCode = parseOptions(parser, options))
        return *exitCode;
    if (parser.isSet(options.importMenu)) // a spelling the early check did not see
        return importMenu(parser, options);
    if (parser.isSet(options.pair))
        return pairDevice(app, parser, options);
    const bool selfTesting = parser.isSet(options.selfTest);
    velmo::AppShell::setSelfTest(selfTesting);
    velmo::AppShell::setSplashMinimumMs(qMax(0, parser.value(options.splashMs).toInt()));

    QQuickStyle::setStyle(QStringLiteral("Material"));
    // The screens load the kiosk's pictures over the device's pinned link.
    velmo::KioskNetworkFactory networkFactory;
    QQmlApplicationEngine engine;
    engine.setNetworkAccessManagerFactory(&networkFactory);
    engine.addImportPath(QStringLiteral("qrc:/"));

    // The database is open before the first screen exists.
    try {
        openDatabase();
    } catch (const std::exception &error) {
        return reportStartupFailure(app, engine, cannotOpenDatabase(error), !selfTesting);
    }

    velmo::consoleLine(QStringLiteral("Database: ") + velmo::paths::databaseFile());
    // The write-ahead log is folded into the file and cut whenever the
    // device has been idle for a while.
    velmo::IdleCheckpoint checkpoint(velmo::DatabaseService::instance());
    checkpoint.start();

    engine.load(QUrl(QStringLiteral("qrc:/Velmo/app/Main.qml")));
    if (engine.rootObjects().isEmpty()) {
        velmo::consoleLine(QStringLiteral("Cannot load the root component"));
        return 1;
    }
    QObject *root = engine.rootObjects().constFirst();
    if (auto *window = qobject_cast<QQuickWindow *>(root)) {
        showWindow(window);
    }
    if (selfTesting)
        runSelfTest(root);
    return app.exec();
}
