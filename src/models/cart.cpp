/*
 * Stores the cart's lines in one list and finds them by product id, or by the key built from
 * product and options. Refusals are decided before the list is touched, so a false result leaves
 * it as it was. Nothing here notifies: AppState tells the model around these calls.
 */
#include "models/cart.h"

#include <limits>

namespace velmo {

bool Cart::addItem(const Product &product, int quantity, const QList<ChosenOption> &options)
{
    if (quantity < 1)
        return false;
    const qsizetype index = indexOf(product.id, options);
    if (index < 0) {
        m_items.append(CartItem::of(product, options, quantity));
        return true;
    }
    int &lineQuantity = m_items[index].quantity;
    // Compared by subtraction because adding first could overflow int. For a quantity of 5, a line
    // holding max - 5 is still accepted and one holding max - 4 is refused.
    if (lineQuantity > std::numeric_limits<int>::max() - quantity)
        return false;
    lineQuantity += quantity;
    return true;
}

void Cart::removeItem(const QString &productId)
{
    m_items.removeIf([&productId](const CartItem &item) { return item.product.id == productId; });
}

void Cart::removeLine(qsizetype index)
{
    m_items.removeAt(index);
}

bool Cart::changeQuantity(qsizetype index, int quantity)
{
    if (quantity < 1)
        return false;
    // Taking the line out shifts later ones up by one: changing A in A, B, C gives B, C, A, so
    // indexes held by callers no longer fit.
    CartItem item = m_items.takeAt(index);
    item.quantity = quantity;
    m_items.append(item);
    return true;
}

void Cart::takeOne(qsizetype index)
{
    if (m_items.at(index).quantity > 1)
        --m_items[index].quantity;
    else
        m_items.removeAt(index);
}

qsizetype Cart::indexOfKey(const QString &lineKey) const
{
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).lineKey() == lineKey)
            return i;
    }
    return -1;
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

qsizetype Cart::indexOf(const QString &productId, const QList<ChosenOption> &options) const
{
    const QString key = option_rules::lineKey(productId, options);
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).product.id == productId && m_items.at(i).lineKey() == key)
            return i;
    }
    return -1;
}

} // namespace velmo
