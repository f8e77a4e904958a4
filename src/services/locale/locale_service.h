#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

namespace velmo {

// The current language of the whole program: French at every start, changed
// only by changeLocale, never saved. Screens bind to its properties.
class LocaleService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString currentLocale READ currentLocale NOTIFY localeChanged)
    Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY localeChanged)
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY localeChanged)
    Q_PROPERTY(QStringList supportedLocales READ supportedLocales CONSTANT)

public:
    static LocaleService &instance();

    QString currentLocale() const { return m_locale; }
    bool rightToLeft() const;
    // The key table in the current language, for bindings: texts.welcome.
    QVariantMap texts() const;
    QStringList supportedLocales() const;

    Q_INVOKABLE void changeLocale(const QString &locale);
    Q_INVOKABLE QString getLanguageName(const QString &locale) const;
    Q_INVOKABLE QString getLanguageFlag(const QString &locale) const;
    // The three-language rule on the current language.
    Q_INVOKABLE QString choose(const QString &fr, const QString &en, const QString &ar) const;
    Q_INVOKABLE QString text(const QString &key) const;

    // Back to French, as at start (tests).
    void reset();

signals:
    void localeChanged();

private:
    LocaleService() = default;
    QString m_locale = QStringLiteral("fr");
};

} // namespace velmo
