#pragma once

#include "models/product.h"

#include <QMetaType>
#include <QVariantMap>

namespace velmo {

// One line of a cart or of an order: a product, the options chosen with
// it, and how many. The cart adds to quantity in place when the same
// product with the same options is added again; nothing else changes a
// line.
struct CartItem
{
    Q_GADGET
    Q_PROPERTY(velmo::Product product MEMBER product)
    Q_PROPERTY(int quantity MEMBER quantity)
    Q_PROPERTY(QList<velmo::ChosenOption> options MEMBER options)
    Q_PROPERTY(double totalPrice READ totalPrice)

public:
    // product.price is the price of one piece with its options'
    // supplements (the order line's "productPrice").
    Product product;
    int quantity = 1;
    // As chosen, with their names and supplements of the time.
    QList<ChosenOption> options = {};
    // The kitchen's view of a stored line: its order_items id (empty for a
    // line not stored yet) and whether the kitchen crossed it off. Neither
    // is part of what was ordered: equal lines compare equal whatever they
    // hold.
    QString lineId = {};
    bool done = false;

    // product.price × quantity.
    double totalPrice() const { return product.price * quantity; }

    // A line of `quantity` pieces of the menu's `product` (its price
    // without options) with `chosen`: product.price becomes the unit price
    // with the supplements.
    static CartItem of(const Product &product, const QList<ChosenOption> &chosen, int quantity);

    // Lines with equal keys are the same line (option_rules::lineKey).
    QString lineKey() const;

    // From an order_items row: the line product rebuilt from product_id,
    // product_name and product_price; quantity; the options of the
    // "options" column (JSON, as ChosenOption::listToJson; a missing column
    // or NULL: none); lineId from "id" and done when "done_at" is set.
    // Throws RecordError.
    static CartItem fromOrderItemRow(const QVariantMap &row);
    // The order_items columns of this line in the given order; "options"
    // NULL when none. The line's id is orderLineId() of its order, its
    // product and, when it has options, their key.
    QVariantMap toOrderItemRow(const QString &orderId) const;

    bool operator==(const CartItem &other) const
    {
        return product == other.product && quantity == other.quantity && options == other.options;
    }
};

} // namespace velmo

Q_DECLARE_METATYPE(velmo::CartItem)
