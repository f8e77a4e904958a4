/*
 * Looks up interface texts by key in a built-in table with one row per key and one column per
 * language. An AppLocalizations object holds only its locale: text() finds the row and
 * chooseText() picks the column by language code. The table is constant, and the key list and the
 * full map are both derived from it, so a new row shows up in them without further edits.
 */
#include "l10n/app_localizations.h"

#include <QRegularExpression>

namespace velmo {

namespace {

struct Entry
{
    // Keys are plain ASCII and are read as Latin-1; the three texts hold UTF-8 and must go through
    // fromUtf8, or accents and Arabic would be garbled.
    const char *key;
    const char *en;
    const char *fr;
    const char *ar;
};

// clang-format off
const Entry kTable[] = {
    {"app_title", "Velmo Fast Food", "Velmo Fast Food", "Velmo Fast Food"},
    {"order_here", "Order Here", "Commander Ici", "اطلب هنا"},
    {"welcome", "Welcome", "Bienvenue", "مرحباً"},
    {"categories", "Categories", "Catégories", "الفئات"},
    {"select_category", "Select a category to start", "Choisissez une catégorie pour commencer", "اختر فئة للبدء"},
    {"add_to_cart", "Add to Cart", "Ajouter au Panier", "أضف للسلة"},
    {"cart", "Cart", "Panier", "السلة"},
    {"checkout", "Checkout", "Commander", "الدفع"},
    {"total", "Total", "Total", "المجموع"},
    {"quantity", "Quantity", "Quantité", "الكمية"},
    {"price", "Price", "Prix", "السعر"},
    {"cancel", "Cancel", "Annuler", "إلغاء"},
    {"confirm", "Confirm", "Confirmer", "تأكيد"},
    {"login", "Login", "Connexion", "تسجيل الدخول"},
    {"username", "Username", "Nom d'utilisateur", "اسم المستخدم"},
    {"password", "Password", "Mot de passe", "كلمة المرور"},
    {"logout", "Logout", "Déconnexion", "تسجيل الخروج"},
};
// clang-format on

const Entry *find(const QString &key)
{
    for (const Entry &entry : kTable) {
        if (key == QLatin1String(entry.key))
            return &entry;
    }
    return nullptr;
}

} // namespace

QString languageCode(const QString &locale)
{
    // Cuts at the first underscore or hyphen: "fr_FR" gives "fr" and "AR-dz" gives "ar". Without a
    // separator the whole text is the code.
    const qsizetype cut = locale.indexOf(QRegularExpression(QStringLiteral("[_-]")));
    return (cut < 0 ? locale : locale.left(cut)).toLower();
}

QString chooseText(const QString &locale, const QString &fr, const QString &en, const QString &ar)
{
    const QString code = languageCode(locale);
    if (code == QLatin1String("ar"))
        return ar;
    if (code == QLatin1String("en"))
        return en;
    // French is the fallback, so "de" or an empty locale ends here too.
    return fr;
}

AppLocalizations::AppLocalizations(QString locale) : m_locale(std::move(locale)) {}

QString AppLocalizations::text(const QString &key) const
{
    const Entry *entry = find(key);
    // An unknown key comes back as its own text, so a missing entry shows on screen instead of a
    // blank.
    if (!entry)
        return key;
    return chooseText(m_locale, QString::fromUtf8(entry->fr), QString::fromUtf8(entry->en),
                      QString::fromUtf8(entry->ar));
}

QVariantMap AppLocalizations::all() const
{
    QVariantMap map;
    for (const Entry &entry : kTable)
        map.insert(QLatin1String(entry.key), text(QLatin1String(entry.key)));
    return map;
}

const QStringList &AppLocalizations::keys()
{
    // Built on the first call and shared afterwards, in table order.
    static const QStringList list = [] {
        QStringList out;
        for (const Entry &entry : kTable)
            out << QLatin1String(entry.key);
        return out;
    }();
    return list;
}

const QStringList &AppLocalizations::supportedLanguages()
{
    static const QStringList list{QStringLiteral("en"), QStringLiteral("fr"), QStringLiteral("ar")};
    return list;
}

bool AppLocalizations::isSupported(const QString &locale)
{
    // The region is ignored, so "en_GB" counts as supported; "de" does not, although text() still
    // answers it in French.
    return supportedLanguages().contains(languageCode(locale));
}

} // namespace velmo
