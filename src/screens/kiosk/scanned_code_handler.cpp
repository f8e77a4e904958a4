/*
 * Resolves one code through a fixed sequence of lookups, where each outcome emits its signal and
 * returns before the next step. The product lookup comes first, so a code that matches both a
 * product and a promotion counts as the product. A promotion must pass the kiosk's type check
 * before the app state is asked to apply it, so a refused type never touches the visit. An
 * exception thrown along the way ends in the same message as an unknown code.
 */
#include "screens/kiosk/scanned_code_handler.h"

#include "models/app_state.h"
#include "platform/diagnostics.h"
#include "services/database/database_service.h"

#include <exception>

namespace velmo {

namespace {

// The kiosk prices a "buy one get one" or "free shipping" promotion at
// nothing: the customer would see it accepted and get no discount.
bool availableAtKiosk(const QVariantMap &promotion)
{
    // A record without a "type" gives an empty string here and passes the check.
    const QString type = promotion.value(QStringLiteral("type")).toString();
    return type != QLatin1String("buyOneGetOne") && type != QLatin1String("freeShipping");
}

} // namespace

ScannedCodeHandler::ScannedCodeHandler(QObject *parent) : QObject(parent) {}

DatabaseService &ScannedCodeHandler::database() const
{
    return m_database ? *m_database : DatabaseService::instance();
}

void ScannedCodeHandler::setAppState(AppState *state)
{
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
    // Built before the try block because the catch handler uses it too.
    const QString notFound = QStringLiteral("No product or promotion found for: ") + code;
    try {
        if (const std::optional<Product> product = database().getProductByBarcode(code)) {
            if (m_addToCart) {
                if (m_appState)
                    m_appState->addToCart(*product);
                emit message(product->nameFr + QStringLiteral(" added to cart"),
                             QStringLiteral("success"));
            } else {
                emit productFound(product->toJson().toVariantMap());
            }
            return;
        }

        // "AB12C" is looked up as a promotion code, a 13-digit number as a barcode. Only one of
        // the two lookups runs, so a miss is not retried the other way.
        const std::optional<QVariantMap> promotion = code.size() == 5
                                                         ? database().getPromotionByCode(code)
                                                         : database().getPromotionByBarcode(code);
        if (!promotion) {
            emit message(notFound, QStringLiteral("error"));
            return;
        }
        if (!availableAtKiosk(*promotion)) {
            emit message(QStringLiteral("Promotion not available at this kiosk"),
                         QStringLiteral("warning"));
            return;
        }
        // Without an app state nothing can hold the promotion, so it is refused like an expired
        // one.
        if (!m_appState || !m_appState->applyPromotion(*promotion)) {
            emit message(QStringLiteral("Promotion expired or invalid"), QStringLiteral("warning"));
            return;
        }
        // Its use is counted once, when an order is stored with it.
        emit message(QStringLiteral("Promotion applied: ") +
                         promotion->value(QStringLiteral("name")).toString(),
                     QStringLiteral("success"));
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Failed to look up scanned code: ") +
                    QString::fromUtf8(error.what()));
        emit message(notFound, QStringLiteral("error"));
    }
}

} // namespace velmo
