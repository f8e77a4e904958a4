/*
 * Converts orders to and from JSON and reads them from database rows. The two JSON forms share
 * orderJson() and orderFromJson() for the order's own keys and differ in the layout of their
 * lines, so the line reader and the status reader are passed in as functions. A value that cannot
 * be read throws before an order is returned, so callers do not see a half-read one. The discount
 * is not carried by either JSON form or by the row.
 */
#include "models/order.h"

#include "models/ids.h"
#include "models/iso_time.h"
#include "models/record_error.h"
#include "models/record_fields.h"

#include <QJsonArray>
#include <QJsonValue>

namespace velmo {

namespace {

using LineReader = CartItem (*)(const QJsonObject &);

// Recovers the unit price by division: 3 pieces for 1350 give 450 each, so totalPrice() on the new
// line comes back to the sent total, up to floating-point rounding.
CartItem kioskLineFromJson(const QJsonObject &json)
{
    using namespace fields;
    const int quantity = jsonInt(json, QStringLiteral("quantity"));
    const double lineTotal = jsonDouble(json, QStringLiteral("totalPrice"));
    // A line without pieces has no unit price to recover; keep it at zero
    // rather than carry an infinite or undefined price.
    const double unitPrice = quantity != 0 ? lineTotal / quantity : 0.0;
    CartItem item;
    item.product = Product::lineProduct(jsonText(json, QStringLiteral("productId")),
                                        jsonText(json, QStringLiteral("productName")), unitPrice);
    item.quantity = quantity;
    return item;
}

// This form carries the unit price itself, so nothing is divided and a quantity of 0 needs no
// special case.
CartItem postedLineFromJson(const QJsonObject &json)
{
    using namespace fields;
    CartItem item;
    item.product = Product::lineProduct(jsonText(json, QStringLiteral("productId")),
                                        jsonText(json, QStringLiteral("productName")),
                                        jsonDouble(json, QStringLiteral("productPrice")));
    item.quantity = jsonInt(json, QStringLiteral("quantity"));
    return item;
}

// Writes the keys both forms share; the caller has already built the lines in its own layout.
QJsonObject orderJson(const Order &order, const QJsonArray &items)
{
    // A missing kiosk id is written as null, whereas a missing number leaves its key out.
    QJsonObject json{
        {QStringLiteral("id"), order.id},
        {QStringLiteral("restaurantId"), order.restaurantId},
        {QStringLiteral("totalPrice"), order.totalPrice},
        {QStringLiteral("status"), statusName(order.status)},
        {QStringLiteral("createdAt"), iso_time::format(order.createdAt)},
        {QStringLiteral("kioskId"), order.kioskId ? QJsonValue(*order.kioskId) : QJsonValue()},
        {QStringLiteral("items"), items},
    };
    // Added for the short number of the day; readers that do not know the
    // key ignore it.
    if (order.number)
        json.insert(QStringLiteral("number"), *order.number);
    return json;
}

Order orderFromJson(const QJsonObject &json, LineReader readLine,
                    OrderStatus (*readStatus)(const QString &))
{
    using namespace fields;
    const QJsonValue itemsValue = json.value(QStringLiteral("items"));
    // A missing "items" key reads as undefined and fails here too. An empty list passes and gives
    // an order without lines.
    if (!itemsValue.isArray())
        throw RecordError(QStringLiteral("Expected a list for \"items\""));

    Order order;
    // Lines keep the order of the array, and one bad line fails the whole order.
    for (const QJsonValue &element : itemsValue.toArray()) {
        if (!element.isObject())
            throw RecordError(QStringLiteral("Expected an object in \"items\""));
        order.items.append(readLine(element.toObject()));
    }
    order.id = jsonText(json, QStringLiteral("id"));
    order.restaurantId = jsonText(json, QStringLiteral("restaurantId"));
    order.totalPrice = jsonDouble(json, QStringLiteral("totalPrice"));
    order.status = readStatus(jsonText(json, QStringLiteral("status")));
    order.createdAt = iso_time::parseOrThrow(jsonText(json, QStringLiteral("createdAt")));
    order.kioskId = jsonOptionalText(json, QStringLiteral("kioskId"));
    // Optional: senders that do not know the short number leave it out.
    const QJsonValue number = json.value(QStringLiteral("number"));
    // A null number counts as absent; anything else has to pass jsonInt().
    if (!number.isUndefined() && !number.isNull())
        order.number = jsonInt(json, QStringLiteral("number"));
    return order;
}

} // namespace

Order Order::copyWith(OrderStatus newStatus) const
{
    // Copies every field, the number and the discount included, and leaves this order as it was.
    Order copy = *this;
    copy.status = newStatus;
    return copy;
}

QString Order::displayNumber() const
{
    // Number 7 gives "7"; without a number, "order_1705329005000" gives "1705329005000".
    return number ? QString::number(*number) : orderNumber(id);
}

Order Order::fromRow(const QVariantMap &row, QList<CartItem> items)
{
    using namespace fields;
    Order order;
    order.id = rowText(row, QStringLiteral("id"));
    order.restaurantId = rowText(row, QStringLiteral("restaurant_id"));
    // The caller reads the lines first and hands them over; they are moved in, not copied again.
    order.items = std::move(items);
    // The stored total is taken as it is, not summed from the lines, because a discount can make
    // it lower than their sum.
    order.totalPrice = rowDouble(row, QStringLiteral("total_price"));
    // A status of another type names no status either: pending.
    const QVariant status = row.value(QStringLiteral("status"));
    order.status = statusFromDatabase(
        status.metaType().id() == QMetaType::QString ? status.toString() : QString());
    order.createdAt = iso_time::parseOrThrow(rowText(row, QStringLiteral("created_at")));
    order.kioskId = rowOptionalText(row, QStringLiteral("kiosk_id"));
    // value() gives an invalid QVariant for a column that is not in the row, and that is null as
    // well, so both cases leave the number unset.
    if (!row.value(QStringLiteral("number")).isNull())
        order.number = rowInt(row, QStringLiteral("number"));
    return order;
}

// Each line keeps only the French name, so the order read back has that name in all three
// languages.
QJsonObject Order::toKioskJson() const
{
    QJsonArray lines;
    for (const CartItem &item : items) {
        lines.append(QJsonObject{
            {QStringLiteral("productId"), item.product.id},
            {QStringLiteral("productName"), item.product.nameFr},
            {QStringLiteral("quantity"), item.quantity},
            {QStringLiteral("totalPrice"), item.totalPrice()},
        });
    }
    return orderJson(*this, lines);
}

Order Order::fromKioskJson(const QJsonObject &json)
{
    return orderFromJson(json, kioskLineFromJson, statusFromKioskJson);
}

// Unlike toKioskJson(), this sends the unit price, and the reader gets it without a division.
QJsonObject Order::toPostedJson() const
{
    QJsonArray lines;
    for (const CartItem &item : items) {
        lines.append(QJsonObject{
            {QStringLiteral("productId"), item.product.id},
            {QStringLiteral("productName"), item.product.nameFr},
            {QStringLiteral("productPrice"), item.product.price},
            {QStringLiteral("quantity"), item.quantity},
        });
    }
    return orderJson(*this, lines);
}

Order Order::fromPostedJson(const QJsonObject &json)
{
    return orderFromJson(json, postedLineFromJson, statusFromServerRequest);
}

} // namespace velmo
