/*
 * Converts a line between its cart form and its order_items row, and prices new lines. of() folds
 * the option supplements into product.price, and toOrderItemRow() and fromOrderItemRow() carry
 * that unit price unchanged, so it is not worked out again from the options.
 */
#include "models/cart_item.h"

#include "models/ids.h"
#include "models/record_error.h"
#include "models/record_fields.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace velmo {

CartItem CartItem::fromOrderItemRow(const QVariantMap &row)
{
    using namespace fields;
    CartItem item;
    item.product = Product::lineProduct(rowText(row, QStringLiteral("product_id")),
                                        rowText(row, QStringLiteral("product_name")),
                                        rowDouble(row, QStringLiteral("product_price")));
    item.quantity = rowInt(row, QStringLiteral("quantity"));
    if (const auto options = rowOptionalText(row, QStringLiteral("options"))) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(options->toUtf8(), &error);
        // Valid JSON is not enough: an object would parse without error, so the list form is
        // checked as well.
        if (error.error != QJsonParseError::NoError || !document.isArray())
            throw RecordError(QStringLiteral("Expected a JSON list in column \"options\""));
        item.options = ChosenOption::listFromJson(document.array());
    }
    item.lineId = row.value(QStringLiteral("id")).toString();
    // A missing column and NULL both read as not done.
    item.done = !row.value(QStringLiteral("done_at")).isNull();
    return item;
}

CartItem CartItem::of(const Product &product, const QList<ChosenOption> &chosen, int quantity)
{
    CartItem item{product, quantity, chosen};
    // Replaces the menu price in the line's own copy. Passing that product to of() again with the
    // same options would count their supplements twice.
    item.product.price = option_rules::unitPrice(product, chosen);
    return item;
}

QString CartItem::lineKey() const
{
    return option_rules::lineKey(product.id, options);
}

QVariantMap CartItem::toOrderItemRow(const QString &orderId) const
{
    // Adding the key keeps ids apart when one order holds the same product with different options.
    return {
        {QStringLiteral("id"), options.isEmpty() ? orderLineId(orderId, product.id)
                                                 : orderLineId(orderId, product.id, lineKey())},
        {QStringLiteral("order_id"), orderId},
        {QStringLiteral("product_id"), product.id},
        {QStringLiteral("product_name"), product.nameFr},
        {QStringLiteral("product_price"), product.price},
        {QStringLiteral("quantity"), quantity},
        {QStringLiteral("total_price"), totalPrice()},
        {QStringLiteral("options"),
         options.isEmpty()
             ? QVariant()
             : QVariant(QString::fromUtf8(QJsonDocument(ChosenOption::listToJson(options))
                                              .toJson(QJsonDocument::Compact)))},
    };
}

} // namespace velmo
