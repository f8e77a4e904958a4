#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QTranslator>
#include <memory>

namespace velmo {

// Glue between the process and its QML engine: follows the current language
// (translations, layout direction) and tells screens how the program runs.
class AppShell : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool kioskMode READ kioskMode CONSTANT)
    Q_PROPERTY(bool selfTest READ selfTest CONSTANT)
    Q_PROPERTY(QString databaseFile READ databaseFile CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString logoSource READ logoSource CONSTANT)
    Q_PROPERTY(int splashMinimumMs READ splashMinimumMs CONSTANT)

public:
    // Not default-constructible, so that QML builds it through create().
    explicit AppShell(QObject *parent);
    static AppShell *create(QQmlEngine *engine, QJSEngine *);

    // KIOSK_MODE absent or "kiosk": full screen, always on top.
    static bool kioskModeFromEnvironment();
    bool kioskMode() const { return kioskModeFromEnvironment(); }
    bool selfTest() const { return s_selfTest; }
    static void setSelfTest(bool on) { s_selfTest = on; }
    QString databaseFile() const;
    QString version() const;
    QString logoSource() const { return s_logoSource; }
    // The splash's logo; tests point it at a missing file.
    static void setLogoSource(const QString &source) { s_logoSource = source; }

    // How long the splash stays at least (demonstrations and screenshots).
    int splashMinimumMs() const { return s_splashMinimumMs; }
    static void setSplashMinimumMs(int ms) { s_splashMinimumMs = ms; }

    // Prints one console line ("Window ready: ...") once `window` has drawn
    // the first screen of the role; later calls print nothing.
    Q_INVOKABLE void announceReady(QObject *window);

    // Installs the translation of the current language into `engine` and
    // keeps following LocaleService.
    void attach(QQmlEngine *engine);

private:
    void applyLocale();

    QQmlEngine *m_engine = nullptr;
    std::unique_ptr<QTranslator> m_translator;
    static inline bool s_announced = false;
    static inline bool s_selfTest = false;
    static inline int s_splashMinimumMs = 0;
    static inline QString s_logoSource = QStringLiteral("qrc:/Velmo/assets/images/logo.png");
};

} // namespace velmo
