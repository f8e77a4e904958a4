/*
 * Turns a scanned code into a product or a promotion and tells the customer the outcome.
 * handleCode() looks for a product first and goes on to promotions only when there is none. A
 * product goes into the cart with its defaults or is handed on through productFound(), as
 * m_addToCart says; a promotion goes to AppState, which accepts or refuses it. Each path ends in
 * message() or productFound(), and a failed lookup ends in message() as well.
 */
#include "screens/kiosk/scanned_code_handler.h"

#include "models/app_state.h"
#include "platform/diagnostics.h"
#include "services/database/database_service.h"
#include "services/locale/locale_service.h"

#include <exception>

namespace velmo {

namespace {

// The kiosk prices a "buy one get one" or "free shipping" promotion at
// nothing: the customer would see it accepted and get no discount.
bool availableAtKiosk(const QVariantMap &promotion)
{
    // The test names what is refused, so another type, or a record with no type, passes and is
    // left to applyPromotion().
    const QString type = promotion.value(QStringLiteral("type")).toString();
    return type != QLatin1String("buyOneGetOne") && type != QLatin1String("freeShipping");
}

// The customer's texts, in the language the kiosk speaks when the code
// arrives.
QString pick(const QString &fr, const QString &en, const QString &ar)
{
    return LocaleService::instance().choose(fr, en, ar);
}

QString notFoundText(const QString &code)
{
    return pick(QStringLiteral("Aucun produit ni promotion trouvé pour: ") + code,
                QStringLiteral("No product or promotion found for: ") + code,
                QStringLiteral("لم يتم العثور على أي منتج أو عرض للرمز: ") + code);
}

QString addedText(const Product &product)
{
    // The name stands first in French and English but inside the sentence in Arabic, so each text
    // is built whole.
    const QString name = pick(product.nameFr, product.nameEn, product.nameAr);
    return pick(name + QStringLiteral(" ajouté au panier"), name + QStringLiteral(" added to cart"),
                QStringLiteral("تم إضافة ") + name + QStringLiteral(" إلى السلة"));
}

QString appliedText(const QString &promotion)
{
    return pick(QStringLiteral("Promotion appliquée: ") + promotion,
                QStringLiteral("Promotion applied: ") + promotion,
                QStringLiteral("تم تطبيق العرض: ") + promotion);
}

} // namespace

ScannedCodeHandler::ScannedCodeHandler(QObject *parent) : QObject(parent) {}

DatabaseService &ScannedCodeHandler::database() const
{
    return m_database ? *m_database : DatabaseService::instance();
}

void ScannedCodeHandler::setAppState(AppState *state)
{
    // Setting the same state again sends no signal, which keeps bindings from running for nothing.
    if (state == m_appState)
        return;
    m_appState = state;
    emit appStateChanged();
}

void ScannedCodeHandler::setAddProductsToCart(bool add)
{
    if (add == m_addToCart)
        return;
    m_addToCart = add;
    emit addProductsToCartChanged();
}

void ScannedCodeHandler::handleCode(const QString &code)
{
    try {
        // A product wins when a promotion carries the same code, since its branch returns before
        // promotions are read.
        if (const std::optional<Product> product = database().getProductByBarcode(code)) {
            if (m_addToCart) {
                // One piece with its defaults; a product whose defaults leave
                // a choice to make is chosen in the menu's dialog.
                const QList<ChosenOption> defaults = option_rules::defaultSelection(*product);
                // A problem here means that the defaults alone do not make a valid choice, for
                // example a required group with no default; nothing is added then.
                if (option_rules::selectionProblem(*product, defaults)) {
                    emit message(pick(QStringLiteral("Choisissez ce produit dans le menu"),
                                      QStringLiteral("Choose this product from the menu"),
                                      QStringLiteral("اختر هذا المنتج من القائمة")),
                                 QStringLiteral("warning"));
                    return;
                }
                if (m_appState)
                    m_appState->addToCart(*product, 1, defaults);
                emit message(addedText(*product), QStringLiteral("success"));
            } else {
                emit productFound(product->toJson().toVariantMap());
            }
            return;
        }

        // The length picks the lookup: "AB12C" has 5 characters and is read as a promotion code,
        // while a 13-digit number is read as a barcode.
        const std::optional<QVariantMap> promotion = code.size() == 5
                                                         ? database().getPromotionByCode(code)
                                                         : database().getPromotionByBarcode(code);
        if (!promotion) {
            emit message(notFoundText(code), QStringLiteral("error"));
            return;
        }
        if (!availableAtKiosk(*promotion)) {
            emit message(pick(QStringLiteral("Promotion non disponible sur cette borne"),
                              QStringLiteral("Promotion not available at this kiosk"),
                              QStringLiteral("هذا العرض غير متاح على هذا الجهاز")),
                         QStringLiteral("warning"));
            return;
        }
        // The first test guards the call; with no AppState the customer gets the same warning as
        // for a refused promotion.
        if (!m_appState || !m_appState->applyPromotion(*promotion)) {
            emit message(pick(QStringLiteral("Promotion expirée ou invalide"),
                              QStringLiteral("Promotion expired or invalid"),
                              QStringLiteral("العرض منتهي الصلاحية أو غير صالح")),
                         QStringLiteral("warning"));
            return;
        }
        // Its use is counted once, when an order is stored with it.
        emit message(appliedText(promotion->value(QStringLiteral("name")).toString()),
                     QStringLiteral("success"));
    } catch (const std::exception &error) {
        // The reason goes to the console only; the customer reads the same text as for an unknown
        // code.
        consoleLine(QStringLiteral("Failed to look up scanned code: ") +
                    QString::fromUtf8(error.what()));
        emit message(notFoundText(code), QStringLiteral("error"));
    }
}

} // namespace velmo
