/*
 * Converts orders between memory and their outside forms, namely database rows, kiosk JSON and
 * posted JSON, and decides whether an order can be placed. The JSON forms share orderJson() and
 * orderFromJson(); the caller supplies what differs, such as the line format and the treatment of
 * unknown names. Readers refuse malformed input with RecordError, while amounts, quantities and
 * totals are judged separately by placementProblem(). contentHash() reduces an order's content to
 * a digest, so a change to the keys or values it writes changes the digest of the same order.
 */
#include "models/order.h"

#include "models/ids.h"
#include "models/iso_time.h"
#include "models/record_error.h"
#include "models/record_fields.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <cmath>

namespace velmo {

namespace {

using LineReader = CartItem (*)(const QJsonObject &);

const QString kOptions = QStringLiteral("options");
const QString kServiceMode = QStringLiteral("serviceMode");
const QString kLineId = QStringLiteral("lineId");
const QString kDone = QStringLiteral("done");

// The kiosk form carries the line's total and no unit price, so the price is recovered by
// division: 3 pieces for 1350 give 450 each.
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
    item.options = ChosenOption::listFromJson(json.value(kOptions));
    // The kitchen's view of the line, from a kiosk that stores it.
    const QJsonValue lineId = json.value(kLineId);
    // Without an id the field stays empty, which toKitchenJson() takes as a line with no kitchen
    // state to send.
    if (!lineId.isUndefined() && !lineId.isNull())
        item.lineId = jsonText(json, kLineId);
    // A missing or non-boolean value reads as not done instead of making the order unreadable.
    item.done = json.value(kDone).toBool(false);
    return item;
}

// The posted form carries the unit price itself, so nothing is derived. The kitchen's lineId and
// done are not read from it.
CartItem postedLineFromJson(const QJsonObject &json)
{
    using namespace fields;
    CartItem item;
    item.product = Product::lineProduct(jsonText(json, QStringLiteral("productId")),
                                        jsonText(json, QStringLiteral("productName")),
                                        jsonDouble(json, QStringLiteral("productPrice")));
    item.quantity = jsonInt(json, QStringLiteral("quantity"));
    item.options = ChosenOption::listFromJson(json.value(kOptions));
    return item;
}

// An absent kioskId is written as null, whereas an absent number or service mode leaves its key
// out.
QJsonObject orderJson(const Order &order, const QJsonArray &items)
{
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
    if (order.serviceMode)
        json.insert(kServiceMode, serviceModeName(*order.serviceMode));
    return json;
}

// Used by both toPostedJson() and contentHash(): a change here alters the digests of discounted
// orders as well as what is sent.
QJsonObject discountJson(const OrderDiscount &discount)
{
    return {{QStringLiteral("promotionId"), discount.promotionId},
            {QStringLiteral("promotionName"), discount.promotionName},
            {QStringLiteral("amount"), discount.amount}};
}

// How a "serviceMode" of no known name reads: refused, or not asked.
enum class UnknownMode { refused, notAsked };

// The common reader of both JSON forms; readLine and readStatus bring the rules of each. The first
// bad line or field throws, so a half-read order is never returned. An empty list of items is
// accepted here and refused only by placementProblem().
Order orderFromJson(const QJsonObject &json, LineReader readLine,
                    OrderStatus (*readStatus)(const QString &), UnknownMode unknownMode)
{
    using namespace fields;
    const QJsonValue itemsValue = json.value(QStringLiteral("items"));
    // A missing key gives an undefined value, which is no array either, so it is refused the same
    // way.
    if (!itemsValue.isArray())
        throw RecordError(QStringLiteral("Expected a list for \"items\""));

    Order order;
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
    if (!number.isUndefined() && !number.isNull())
        order.number = jsonInt(json, QStringLiteral("number"));
    // Optional too: absent or null, the customer was not asked.
    const QJsonValue mode = json.value(kServiceMode);
    if (!mode.isUndefined() && !mode.isNull()) {
        // A mode that is not text is turned into an empty name, which matches no mode. The number
        // 1 is thus handled like an unknown name: refused in a posted order, read as not asked in
        // a kiosk's.
        order.serviceMode = serviceModeFromName(mode.isString() ? mode.toString() : QString());
        if (!order.serviceMode && unknownMode == UnknownMode::refused)
            throw RecordError(
                QStringLiteral("Expected \"eatIn\", \"takeAway\" or null for \"serviceMode\""));
    }
    return order;
}

// The lines' JSON forms, each with its options.
template <typename Line> QJsonArray linesJson(const QList<CartItem> &items, Line line)
{
    QJsonArray lines;
    for (const CartItem &item : items) {
        QJsonObject json = line(item);
        // Added here rather than in each caller's line function, so that both forms carry options
        // alike.
        json.insert(kOptions, ChosenOption::listToJson(item.options));
        lines.append(json);
    }
    return lines;
}

} // namespace

QString serviceModeName(ServiceMode mode)
{
    return mode == ServiceMode::eatIn ? QStringLiteral("eatIn") : QStringLiteral("takeAway");
}

// The inverse of serviceModeName(), matched exactly and by case: "eatin" gives nullopt, and the
// caller decides whether that is an error.
std::optional<ServiceMode> serviceModeFromName(const QString &name)
{
    if (name == QLatin1String("eatIn"))
        return ServiceMode::eatIn;
    if (name == QLatin1String("takeAway"))
        return ServiceMode::takeAway;
    return std::nullopt;
}

QString Order::serviceModeText() const
{
    return serviceMode ? serviceModeName(*serviceMode) : QString();
}

// This order stays as it is. Whether the step from the old status to the new one is allowed is not
// checked here.
Order Order::copyWith(OrderStatus newStatus) const
{
    Order copy = *this;
    copy.status = newStatus;
    return copy;
}

// The short number wins when there is one: 7 shows as "7". Without it, "order_1700" shows as
// "1700".
QString Order::displayNumber() const
{
    return number ? QString::number(*number) : orderNumber(id);
}

// The lines are not part of the row, so the caller loads them and hands them over. No discount is
// read from the row, so the order returned has none.
Order Order::fromRow(const QVariantMap &row, QList<CartItem> items)
{
    using namespace fields;
    Order order;
    order.id = rowText(row, QStringLiteral("id"));
    order.restaurantId = rowText(row, QStringLiteral("restaurant_id"));
    order.items = std::move(items);
    order.totalPrice = rowDouble(row, QStringLiteral("total_price"));
    // A status of another type names no status either: pending.
    const QVariant status = row.value(QStringLiteral("status"));
    order.status = statusFromDatabase(
        status.metaType().id() == QMetaType::QString ? status.toString() : QString());
    order.createdAt = iso_time::parseOrThrow(rowText(row, QStringLiteral("created_at")));
    order.kioskId = rowOptionalText(row, QStringLiteral("kiosk_id"));
    // A missing column and an SQL NULL both give a null QVariant, and either leaves the number
    // unset.
    if (!row.value(QStringLiteral("number")).isNull())
        order.number = rowInt(row, QStringLiteral("number"));
    // An unknown name leaves the mode unset rather than throwing, so the stored order can still be
    // read.
    if (const auto mode = rowOptionalText(row, QStringLiteral("service_mode")))
        order.serviceMode = serviceModeFromName(*mode);
    return order;
}

// Writes each line's total, which kioskLineFromJson() divides by the quantity again. The discount
// has no key in this form.
QJsonObject Order::toKioskJson() const
{
    return orderJson(*this, linesJson(items, [](const CartItem &item) {
        return QJsonObject{
            {QStringLiteral("productId"), item.product.id},
            {QStringLiteral("productName"), item.product.nameFr},
            {QStringLiteral("quantity"), item.quantity},
            {QStringLiteral("totalPrice"), item.totalPrice()},
        };
    }));
}

// Extends the kiosk form with the kitchen's state of each line that has an id. Lines are matched
// by position, which holds because linesJson() writes them in the order of items.
QJsonObject Order::toKitchenJson() const
{
    QJsonObject json = toKioskJson();
    QJsonArray lines = json.value(QStringLiteral("items")).toArray();
    for (qsizetype i = 0; i < lines.size() && i < items.size(); ++i) {
        const CartItem &item = items.at(i);
        if (item.lineId.isEmpty())
            continue;
        // toObject() gives a copy, as toArray() did above. The edited line must be put back into
        // the array, and the array into the order, or the added keys would be lost.
        QJsonObject line = lines.at(i).toObject();
        line.insert(kLineId, item.lineId);
        line.insert(kDone, item.done);
        lines.replace(i, line);
    }
    json.insert(QStringLiteral("items"), lines);
    return json;
}

// An unknown service mode is read as not asked here, while fromPostedJson() refuses it.
Order Order::fromKioskJson(const QJsonObject &json)
{
    return orderFromJson(json, kioskLineFromJson, statusFromKioskJson, UnknownMode::notAsked);
}

// One unreadable order does not cost the others: it is skipped and, if the caller passed a list,
// reported there. Only RecordError is caught; other exceptions leave the method.
QList<Order> Order::listFromKioskJson(const QJsonArray &list, QStringList *unreadable)
{
    QList<Order> orders;
    orders.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QJsonValue entry = list.at(i);
        try {
            if (!entry.isObject())
                throw RecordError(QStringLiteral("not an object"));
            orders.append(fromKioskJson(entry.toObject()));
        } catch (const RecordError &error) {
            // An entry that is no object converts to an empty one, so it has no id and is named by
            // its position from 1: the third entry is reported as "#3".
            const QJsonValue id = entry.toObject().value(QStringLiteral("id"));
            if (unreadable)
                unreadable->append(
                    (id.isString() ? id.toString() : QStringLiteral("#%1").arg(i + 1)) +
                    QStringLiteral(": ") + error.message());
        }
    }
    return orders;
}

// Sends the unit price, where the kiosk form sends the line's total, so the receiver can check
// each price and recompute the sum.
QJsonObject Order::toPostedJson() const
{
    QJsonObject json = orderJson(*this, linesJson(items, [](const CartItem &item) {
        return QJsonObject{
            {QStringLiteral("productId"), item.product.id},
            {QStringLiteral("productName"), item.product.nameFr},
            {QStringLiteral("productPrice"), item.product.price},
            {QStringLiteral("quantity"), item.quantity},
        };
    }));
    if (discount)
        json.insert(QStringLiteral("discount"), discountJson(*discount));
    return json;
}

// Checks the form of the discount but not its size; comparing it with the lines is left to
// placementProblem().
Order Order::fromPostedJson(const QJsonObject &json)
{
    Order order =
        orderFromJson(json, postedLineFromJson, statusFromServerRequest, UnknownMode::refused);
    const QJsonValue discount = json.value(QStringLiteral("discount"));
    if (!discount.isUndefined() && !discount.isNull()) {
        if (!discount.isObject())
            throw RecordError(QStringLiteral("Expected an object or null for \"discount\""));
        using namespace fields;
        const QJsonObject object = discount.toObject();
        // The braces fill the members by position, so their order must match the declaration of
        // OrderDiscount. A missing promotion name reads as empty.
        order.discount = OrderDiscount{
            jsonText(object, QStringLiteral("promotionId")),
            jsonOptionalText(object, QStringLiteral("promotionName")).value_or(QString()),
            jsonDouble(object, QStringLiteral("amount"))};
    }
    return order;
}

// Returns the first problem found, as text, or nullopt when the order can be placed. Each line's
// amounts are checked before they are added, so the comparison of totals at the end never works
// with NaN or infinity.
std::optional<QString> Order::placementProblem() const
{
    // Both limits are allowed. NaN would pass the two comparisons, hence isfinite().
    const auto amountProblem = [](double amount) {
        return !std::isfinite(amount) || amount < 0.0 || amount > kMaxAmount;
    };
    // Converted to an integer because arg() may write a large double with an exponent.
    const QString range = QStringLiteral("a number from 0 to %1").arg(qint64(kMaxAmount));
    if (id.trimmed().isEmpty())
        return QStringLiteral("An order needs an id");
    if (items.isEmpty())
        return QStringLiteral("An order needs at least one line");
    double linesTotal = 0.0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const CartItem &item = items.at(i);
        const QString line = QStringLiteral("Line %1 (%2)").arg(i + 1).arg(item.product.id);
        if (amountProblem(item.product.price))
            return line + QStringLiteral(": the price must be ") + range;
        if (item.quantity < 1 || item.quantity > kMaxQuantity)
            return line + QStringLiteral(": the quantity must be from 1 to %1").arg(kMaxQuantity);
        // A price and a quantity that are each in range can still multiply to more than the limit.
        if (amountProblem(item.totalPrice()))
            return line + QStringLiteral(": the line total must be ") + range;
        if (item.options.size() > option_rules::kMaxOptionsPerLine)
            return line +
                   QStringLiteral(": at most %1 options").arg(option_rules::kMaxOptionsPerLine);
        for (const ChosenOption &option : item.options) {
            if (amountProblem(option.priceDelta))
                return line +
                       QStringLiteral(": the supplement of option \"%1\" must be ")
                           .arg(option.optionId) +
                       range;
        }
        // The unit price already includes the options' supplements, so it cannot be lower than
        // they are: with supplements of 150, a price of 140 is refused. The tolerance lets
        // rounding differences pass.
        const double supplements = option_rules::supplements(item.options);
        if (item.product.price < supplements - kTotalTolerance)
            return line + QStringLiteral(": the price (%1) is below its options' supplements (%2)")
                              .arg(item.product.price, 0, 'f', 2)
                              .arg(supplements, 0, 'f', 2);
        linesTotal += item.totalPrice();
    }
    if (amountProblem(totalPrice))
        return QStringLiteral("The total must be ") + range;
    // Lines of 900 and 300 with a discount of 200 expect a total of 1000. The margin allowed below
    // grows with the sum: lines worth 10000000 add 0.01 to the fixed tolerance.
    double expected = linesTotal;
    if (discount) {
        if (discount->promotionId.trimmed().isEmpty())
            return QStringLiteral("A discount needs its promotion's id");
        // A discount may equal the sum of the lines, which brings the expected total to 0, but may
        // not exceed it.
        if (amountProblem(discount->amount) || discount->amount > linesTotal)
            return QStringLiteral("The discount must be a number from 0 to the sum of the lines "
                                  "(%1)")
                .arg(linesTotal, 0, 'f', 2);
        expected -= discount->amount;
    }
    // Rounding to the cent, and the error of adding up the lines.
    if (std::abs(totalPrice - expected) > kTotalTolerance + 1e-9 * std::max(1.0, linesTotal)) {
        return QStringLiteral("The total (%1) is not the sum of the lines%2 (%3)")
            .arg(totalPrice, 0, 'f', 2)
            .arg(discount ? QStringLiteral(" less the discount") : QString())
            .arg(expected, 0, 'f', 2);
    }
    return std::nullopt;
}

// Covers what was ordered and the status, but not createdAt, the short number, or a line's lineId
// and done, so those can differ without changing the digest. Lines count in their order: the same
// lines in another sequence give another digest, and so does a copyWith() to another status.
QString Order::contentHash() const
{
    QJsonArray lines;
    for (const CartItem &item : items) {
        QJsonObject line{
            {QStringLiteral("productId"), item.product.id},
            {QStringLiteral("productName"), item.product.nameFr},
            {QStringLiteral("productPrice"), item.product.price},
            {QStringLiteral("quantity"), item.quantity},
        };
        // Only when there are some: orders without options keep the digest
        // they were stored with.
        if (!item.options.isEmpty())
            line.insert(kOptions, ChosenOption::listToJson(item.options));
        lines.append(line);
    }
    QJsonObject content{
        {QStringLiteral("id"), id},
        {QStringLiteral("restaurantId"), restaurantId},
        {QStringLiteral("kioskId"), kioskId ? QJsonValue(*kioskId) : QJsonValue()},
        {QStringLiteral("status"), statusName(status)},
        {QStringLiteral("items"), lines},
        {QStringLiteral("totalPrice"), totalPrice},
        {QStringLiteral("discount"), discount ? QJsonValue(discountJson(*discount)) : QJsonValue()},
    };
    // Left out when unset, unlike kioskId and discount, which are written as null. Writing null
    // here would change the digest of each order without a mode.
    if (serviceMode)
        content.insert(kServiceMode, serviceModeName(*serviceMode));
    // An object's keys are written sorted: one text for one content.
    return QString::fromLatin1(
        QCryptographicHash::hash(QJsonDocument(content).toJson(QJsonDocument::Compact),
                                 QCryptographicHash::Sha256)
            .toHex());
}

} // namespace velmo
