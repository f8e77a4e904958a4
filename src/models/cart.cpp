#include "models/cart.h"

namespace velmo {

void Cart::addItem(const Product &product, int quantity)
{
    const qsizetype index = indexOf(product.id);
    if (index >= 0)
        m_items[index].quantity += quantity;
    else
        m_items.append(CartItem{product, quantity});
}

void Cart::removeItem(const QString &productId)
{
    m_items.removeIf([&productId](const CartItem &item) { return item.product.id == productId; });
}

double Cart::totalPrice() const
{
    double total = 0.0;
    for (const CartItem &item : m_items)
        total += item.totalPrice();
    return total;
}

int Cart::totalItems() const
{
    int total = 0;
    for (const CartItem &item : m_items)
        total += item.quantity;
    return total;
}

qsizetype Cart::indexOf(const QString &productId) const
{
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).product.id == productId)
            return i;
    }
    return -1;
}

} // namespace velmo
