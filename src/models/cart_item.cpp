/*
 * Converts between a cart line and an order line row, which holds its own copy of the product's
 * name and price.
 */
#include "models/cart_item.h"

#include "models/ids.h"
#include "models/record_fields.h"

namespace velmo {

CartItem CartItem::fromOrderItemRow(const QVariantMap &row)
{
    using namespace fields;
    CartItem item;
    item.product = Product::lineProduct(rowText(row, QStringLiteral("product_id")),
                                        rowText(row, QStringLiteral("product_name")),
                                        rowDouble(row, QStringLiteral("product_price")));
    // total_price is not read back, since the line works out its total itself.
    item.quantity = rowInt(row, QStringLiteral("quantity"));
    return item;
}

QVariantMap CartItem::toOrderItemRow(const QString &orderId) const
{
    // The French name is the one stored, whatever language the customer used.
    return {
        {QStringLiteral("id"), orderLineId(orderId, product.id)},
        {QStringLiteral("order_id"), orderId},
        {QStringLiteral("product_id"), product.id},
        {QStringLiteral("product_name"), product.nameFr},
        {QStringLiteral("product_price"), product.price},
        {QStringLiteral("quantity"), quantity},
        {QStringLiteral("total_price"), totalPrice()},
    };
}

} // namespace velmo
