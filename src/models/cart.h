#pragma once

#include "models/cart_item.h"
#include "models/product.h"

#include <QList>
#include <QString>

namespace velmo {

// The lines of one customer's cart, in the order they were first added,
// with at most one line per product and set of options (a product with
// other options is another line).
class Cart
{
public:
    // A copy of the lines, in order.
    QList<CartItem> items() const { return m_items; }

    // Adds to the quantity of the line of the same product id and the same
    // options in any order (CartItem::lineKey), which keeps its position
    // and the product record it was first added with; otherwise appends a
    // new line (CartItem::of: the unit price with the options'
    // supplements). A quantity below 1, or one that would take the line
    // beyond the int range, is refused: nothing changes and the result is
    // false. The options are taken as given: check them first
    // (option_rules::selectionProblem).
    bool addItem(const Product &product, int quantity, const QList<ChosenOption> &options = {});
    // Removes every line of that product id; nothing when there is none.
    void removeItem(const QString &productId);
    // Removes the line at `index` (0 <= index < lineCount()).
    void removeLine(qsizetype index);
    // The line at `index` with a new quantity, moved to the end of the cart
    // as a line taken out and added again; its product and options stay. A
    // quantity below 1 is refused: nothing changes and the result is false.
    bool changeQuantity(qsizetype index, int quantity);
    // One piece less of the line at `index`; the line goes with its last
    // piece.
    void takeOne(qsizetype index);
    // Position of the line with this key (CartItem::lineKey), or -1.
    qsizetype indexOfKey(const QString &lineKey) const;
    void clear() { m_items.clear(); }

    // Sum of the line totals (price × quantity).
    double totalPrice() const;
    // Sum of the quantities.
    int totalItems() const;

    // Position of the first line of that product id, or -1.
    qsizetype indexOf(const QString &productId) const;
    // Position of the line of that product with these options (in any
    // order), or -1.
    qsizetype indexOf(const QString &productId, const QList<ChosenOption> &options) const;
    qsizetype lineCount() const { return m_items.size(); }
    const CartItem &line(qsizetype index) const { return m_items.at(index); }

private:
    QList<CartItem> m_items;
};

} // namespace velmo
