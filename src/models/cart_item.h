#pragma once

#include "models/product.h"

#include <QMetaType>
#include <QVariantMap>

namespace velmo {

// One line of a cart or of an order. The cart adds to quantity in place when
// the same product is added again; nothing else changes a line.
struct CartItem
{
    Q_GADGET
    Q_PROPERTY(velmo::Product product MEMBER product)
    Q_PROPERTY(int quantity MEMBER quantity)
    Q_PROPERTY(double totalPrice READ totalPrice)

public:
    Product product;
    int quantity = 1;

    // product.price × quantity.
    double totalPrice() const { return product.price * quantity; }

    // From an order_items row: the line product rebuilt from product_id,
    // product_name and product_price; quantity. Throws RecordError.
    static CartItem fromOrderItemRow(const QVariantMap &row);
    // The order_items columns of this line in the given order.
    QVariantMap toOrderItemRow(const QString &orderId) const;

    bool operator==(const CartItem &) const = default;
};

} // namespace velmo

Q_DECLARE_METATYPE(velmo::CartItem)
