#pragma once

#include "models/order.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace velmo::test {

// A line of `quantity` times the product `productId`, named `name` in French,
// at `price` each.
inline CartItem orderLine(const QString &productId, const QString &name, double price, int quantity)
{
    CartItem item;
    item.product.id = productId;
    item.product.nameFr = name;
    item.product.price = price;
    item.quantity = quantity;
    return item;
}

// An order of restaurant_1 placed at kiosk_1 with these lines, its total
// their sum.
inline Order kioskOrder(const QString &id, QList<CartItem> items, const QDateTime &createdAt,
                        OrderStatus status = OrderStatus::pending)
{
    Order order;
    order.id = id;
    order.restaurantId = QStringLiteral("restaurant_1");
    order.status = status;
    order.createdAt = createdAt;
    order.kioskId = QStringLiteral("kiosk_1");
    order.items = std::move(items);
    for (const CartItem &item : order.items)
        order.totalPrice += item.totalPrice();
    return order;
}

} // namespace velmo::test
