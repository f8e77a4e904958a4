/*
 * Holds one language code, from which the reading direction, the text table and single texts are
 * worked out anew on each call. changeLocale alone writes the code after construction, and its
 * signal makes bindings read those values again. reset takes the same path, so a return from
 * another language to French also notifies the screens.
 */
#include "services/locale/locale_service.h"

#include "l10n/app_localizations.h"
#include "platform/diagnostics.h"

namespace velmo {

LocaleService &LocaleService::instance()
{
    // Allocated once and not deleted, so it stays usable while other statics are destroyed.
    static LocaleService *service = new LocaleService;
    return *service;
}

bool LocaleService::rightToLeft() const
{
    return languageCode(m_locale) == QLatin1String("ar");
}

QVariantMap LocaleService::texts() const
{
    return AppLocalizations(m_locale).all();
}

QStringList LocaleService::supportedLocales() const
{
    return AppLocalizations::supportedLanguages();
}

void LocaleService::changeLocale(const QString &locale)
{
    // Choosing the current language again emits nothing, so bindings are not evaluated without a
    // change.
    if (locale == m_locale)
        return;
    qCInfo(lcLocale) << "language" << m_locale << "->" << locale;
    m_locale = locale;
    emit localeChanged();
}

QString LocaleService::getLanguageName(const QString &locale) const
{
    const QString code = languageCode(locale);
    if (code == QLatin1String("en"))
        return QStringLiteral("English");
    if (code == QLatin1String("ar"))
        return QStringLiteral("العربية");
    return QStringLiteral("Français");
}

QString LocaleService::getLanguageFlag(const QString &locale) const
{
    const QString code = languageCode(locale);
    if (code == QLatin1String("en"))
        return QStringLiteral("🇺🇸");
    if (code == QLatin1String("ar"))
        return QStringLiteral("🇸🇦");
    return QStringLiteral("🇫🇷");
}

QString LocaleService::choose(const QString &fr, const QString &en, const QString &ar) const
{
    return chooseText(m_locale, fr, en, ar);
}

QString LocaleService::text(const QString &key) const
{
    return AppLocalizations(m_locale).text(key);
}

void LocaleService::reset()
{
    changeLocale(QStringLiteral("fr"));
}

} // namespace velmo
