#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace velmo {

// The key table of customer texts, built for one language code. Unknown
// languages read the French table.
class AppLocalizations
{
public:
    explicit AppLocalizations(QString locale);

    QString locale() const { return m_locale; }
    QString text(const QString &key) const;
    QVariantMap all() const;

    QString welcome() const { return text(QStringLiteral("welcome")); }
    QString categories() const { return text(QStringLiteral("categories")); }
    QString selectCategory() const { return text(QStringLiteral("select_category")); }

    static const QStringList &keys();
    static const QStringList &supportedLanguages(); // "en", "fr", "ar"
    static bool isSupported(const QString &locale);

private:
    QString m_locale;
};

// The three-language rule: "ar" → Arabic, "en" → English, anything else →
// French. Only the language part of the code counts ("ar_DZ" is Arabic).
QString chooseText(const QString &locale, const QString &fr, const QString &en, const QString &ar);
QString languageCode(const QString &locale);

} // namespace velmo
