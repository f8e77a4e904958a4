#pragma once

#include "models/cart.h"
#include "models/cart_model.h"
#include "models/product.h"

#include <QObject>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace velmo {

// A product as screens hand it over: a Product, or a map with the Product
// field names ("id", "nameFr", "price", ...; "optionGroups" and
// "allergens" in their JSON forms when given, else none). None without an
// id or a numeric price, or with groups or allergens that cannot be read.
std::optional<Product> productFromValue(const QVariant &value);

// Chosen options as screens hand them over: ChosenOption values or maps of
// their JSON form. None when one of them cannot be read.
std::optional<QList<ChosenOption>> chosenOptionsFromValue(const QVariantList &options);

// One customer's visit at the kiosk: the cart and the promotion applied to
// it. Every change notifies through changed(), which is also the NOTIFY of
// every property, so screens rebind after each operation. The discount is
// recomputed from the current cart each time it is read.
class AppState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(velmo::CartModel *cartModel READ cartModel CONSTANT)
    // Number of lines.
    Q_PROPERTY(int itemCount READ itemCount NOTIFY changed)
    // Sum of the quantities.
    Q_PROPERTY(int totalItems READ totalItems NOTIFY changed)
    Q_PROPERTY(double totalPrice READ totalPrice NOTIFY changed)
    Q_PROPERTY(double discountAmount READ getDiscountAmount NOTIFY changed)
    Q_PROPERTY(double finalTotal READ finalTotal NOTIFY changed)
    Q_PROPERTY(bool hasPromotion READ hasPromotion NOTIFY changed)
    // The applied promotion's row map, or null.
    Q_PROPERTY(QVariant appliedPromotion READ appliedPromotionValue NOTIFY changed)
    // How the order is served: "eatIn", "takeAway", or "" while the customer
    // has not said. Not part of the cart: emptying the cart keeps it; the
    // placed order takes it with it, and the next customer starts without.
    Q_PROPERTY(QString serviceMode READ serviceMode WRITE setServiceMode NOTIFY changed)

public:
    explicit AppState(QObject *parent = nullptr);

    const Cart &cart() const { return m_cart; }
    CartModel *cartModel() const { return m_model; }
    // The promotion row accepted by applyPromotion(), until clearCart().
    const std::optional<QVariantMap> &appliedPromotion() const { return m_promotion; }

    int itemCount() const { return int(m_cart.lineCount()); }
    int totalItems() const { return m_cart.totalItems(); }
    double totalPrice() const { return m_cart.totalPrice(); }
    bool hasPromotion() const { return m_promotion.has_value(); }
    QVariant appliedPromotionValue() const;

    // Adds to the cart by its merge rule, then notifies and gives true. A
    // quantity below 1 (or one the line cannot hold) adds nothing, notifies
    // nothing and gives false.
    // `product` is the menu's (its price without options); the options as
    // chosen, taken as given.
    bool addToCart(const Product &product, int quantity = 1,
                   const QList<ChosenOption> &options = {});
    // For screens: `product` is a Product or a map (productFromValue). A
    // value without an id or a numeric price, or a refused quantity, adds
    // nothing, notifies nothing and gives false.
    Q_INVOKABLE bool addToCart(const QVariant &product, int quantity = 1);
    // The same with the chosen options (chosenOptionsFromValue). When the
    // map carries the product's "optionGroups", options that are not a
    // valid selection of them (option_rules::selectionProblem) are refused
    // as well.
    Q_INVOKABLE bool addToCart(const QVariant &product, int quantity, const QVariantList &options);
    // Removes every line of that product, whatever their options, and
    // notifies, even when there were none. The applied promotion stays.
    Q_INVOKABLE void removeFromCart(const QString &productId);
    // Removes the line at `row` only, and notifies; nothing outside the
    // cart.
    Q_INVOKABLE void removeLine(int row);
    // A new quantity for the line at `row`, its product and options kept:
    // the line moves to the end of the cart, as one taken out and added
    // again; 0 or less removes it. False (nothing changed) outside the cart.
    Q_INVOKABLE bool setLineQuantity(int row, int quantity);
    // One piece of the line of key `lineKey` (the cart model's "lineKey")
    // becomes `quantity` pieces of `product` with `options`, as addToCart
    // takes them, in one change: a meal in place of the burger it was made
    // from. Nothing changes, and the result is false, when there is no such
    // line or the addition is refused.
    Q_INVOKABLE bool replaceOne(const QString &lineKey, const QVariant &product, int quantity,
                                const QVariantList &options);
    // Empties the cart, forgets the applied promotion and notifies.
    Q_INVOKABLE void clearCart();

    // Takes a promotion row (columns of the promotions table) when it may be
    // applied now: start_date <= now <= end_date, is_active 1, and not used
    // up (usage_count, null read as 0, below a non-null usage_limit). Accepted
    // rows replace any earlier promotion and notify; a refused row changes
    // nothing and notifies nothing. Which product or category the promotion
    // is for plays no part here.
    Q_INVOKABLE bool applyPromotion(const QVariantMap &row);

    // The discount of the applied promotion on the current cart; 0 without
    // one. Base: the lines of its product_id, else of its category_id, else
    // the whole cart. "percentage" takes value % of the base, "fixedAmount"
    // takes value kept within 0 and the base, any other type nothing. A row
    // whose value its type cannot use (promotionValueError: a percentage
    // outside 0-100, a negative amount) gives nothing. Never more than the
    // cart's total.
    Q_INVOKABLE double getDiscountAmount() const;
    // Cart total less the discount, never below 0.
    double finalTotal() const;

    QString serviceMode() const { return m_serviceMode; }
    // Takes "eatIn", "takeAway" or "" (not said) and notifies when it
    // changes; any other text changes nothing.
    void setServiceMode(const QString &mode);

signals:
    void changed();

private:
    // The addition with its checks, without notifying; false when refused.
    bool add(const Product &product, int quantity, const QList<ChosenOption> &options);
    std::optional<std::pair<Product, QList<ChosenOption>>>
    screenLine(const QVariant &product, const QVariantList &options) const;

    Cart m_cart;
    CartModel *m_model;
    std::optional<QVariantMap> m_promotion;
    QString m_serviceMode;
};

} // namespace velmo
