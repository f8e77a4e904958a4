#pragma once

#include "models/cart.h"

#include <QAbstractListModel>
#include <QVariantMap>

namespace velmo {

class AppState;

// The lines of an AppState's cart as a list model for screens. It follows
// the cart through AppState, which tells it of every change.
class CartModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        ProductIdRole = Qt::UserRole + 1,
        NameFrRole,
        NameEnRole,
        NameArRole,
        PriceRole,
        QuantityRole,
        LineTotalRole,
        ImageUrlRole,
        CategoryIdRole,
        ProductRole, // the whole Product, to add it again with another quantity
        // The chosen options, each {"groupId", "optionId", "nameFr",
        // "nameEn", "nameAr", "priceDelta", "productId"}, in their order.
        OptionsRole,
        LineKeyRole, // what tells the line apart (CartItem::lineKey)
    };
    Q_ENUM(Role)

    CartModel(const Cart &cart, QObject *parent);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_cart.lineCount()); }
    // The roles of one line by name; empty outside the list.
    Q_INVOKABLE QVariantMap get(int row) const;

signals:
    void countChanged();

private:
    friend class AppState;

    const Cart &m_cart;
};

} // namespace velmo
