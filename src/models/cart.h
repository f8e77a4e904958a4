#pragma once

#include "models/cart_item.h"
#include "models/product.h"

#include <QList>
#include <QString>

namespace velmo {

// The lines of one customer's cart, in the order their products were first
// added, with at most one line per product id.
class Cart
{
public:
    // A copy of the lines, in order.
    QList<CartItem> items() const { return m_items; }

    // Adds to the quantity of the first line of the same product id, which
    // keeps its position and the product record it was first added with;
    // otherwise appends a new line. A quantity below 1, or one that would
    // take the line beyond the int range, is refused: nothing changes and
    // the result is false.
    bool addItem(const Product &product, int quantity);
    // Removes every line of that product id; nothing when there is none.
    void removeItem(const QString &productId);
    void clear() { m_items.clear(); }

    // Sum of the line totals (price × quantity).
    double totalPrice() const;
    // Sum of the quantities.
    int totalItems() const;

    // Position of the first line of that product id, or -1.
    qsizetype indexOf(const QString &productId) const;
    qsizetype lineCount() const { return m_items.size(); }
    const CartItem &line(qsizetype index) const { return m_items.at(index); }

private:
    QList<CartItem> m_items;
};

} // namespace velmo
