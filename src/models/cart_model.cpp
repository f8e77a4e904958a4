/*
 * Presents the cart's lines to views, reading the cart afresh on each call and storing no copy. It
 * does not change or watch the cart: AppState calls the protected begin and end methods as a
 * friend, and views rely on those calls matching what happens to the lines.
 */
#include "models/cart_model.h"

namespace velmo {

CartModel::CartModel(const Cart &cart, QObject *parent) : QAbstractListModel(parent), m_cart(cart)
{
    // The count is not stored, so its notification is tied to the signals that can alter it. Moves
    // and quantity edits leave the number of lines alone.
    connect(this, &QAbstractItemModel::rowsInserted, this, &CartModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &CartModel::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &CartModel::countChanged);
}

int CartModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a line, and lines have no children.
    return parent.isValid() ? 0 : count();
}

QVariant CartModel::data(const QModelIndex &index, int role) const
{
    // Turns away indexes outside the current rows before Cart::line(), which does no range check
    // of its own that returns a fallback.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const CartItem &item = m_cart.line(index.row());
    switch (role) {
    case ProductIdRole:
        return item.product.id;
    case NameFrRole:
        return item.product.nameFr;
    case NameEnRole:
        return item.product.nameEn;
    case NameArRole:
        return item.product.nameAr;
    case PriceRole:
        return item.product.price;
    case QuantityRole:
        return item.quantity;
    case LineTotalRole:
        return item.totalPrice();
    case ImageUrlRole:
        return item.product.imageUrl;
    case CategoryIdRole:
        return item.product.categoryId;
    case ProductRole:
        return QVariant::fromValue(item.product);
    case OptionsRole:
        // Converted to plain maps in a list, which QML can read without knowing ChosenOption.
        return ChosenOption::listToJson(item.options).toVariantList();
    case LineKeyRole:
        return item.lineKey();
    default:
        return {};
    }
}

QHash<int, QByteArray> CartModel::roleNames() const
{
    return {
        {ProductIdRole, "productId"}, {NameFrRole, "nameFr"},     {NameEnRole, "nameEn"},
        {NameArRole, "nameAr"},       {PriceRole, "price"},       {QuantityRole, "quantity"},
        {LineTotalRole, "lineTotal"}, {ImageUrlRole, "imageUrl"}, {CategoryIdRole, "categoryId"},
        {ProductRole, "product"},     {OptionsRole, "options"},   {LineKeyRole, "lineKey"},
    };
}

QVariantMap CartModel::get(int row) const
{
    QVariantMap line;
    if (row < 0 || row >= count())
        return line;
    const QModelIndex at = index(row);
    // Walks the role table, so a role added to roleNames() appears here too.
    const QHash<int, QByteArray> names = roleNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        line.insert(QString::fromLatin1(it.value()), data(at, it.key()));
    return line;
}

} // namespace velmo
