#include "screens/kitchen/kitchen_board.h"

#include "services/printing/option_lines.h"

#include <QVariantList>
#include <algorithm>

namespace velmo::kitchen {

bool isUrgent(const QDateTime &createdAt, const QDateTime &now)
{
    if (!createdAt.isValid() || !now.isValid())
        return false;
    const qint64 elapsedMs = createdAt.msecsTo(now);
    if (elapsedMs < 0)
        return false;
    return elapsedMs / 60000 > kUrgentAfterMinutes;
}

QList<Order> openOrdersOldestFirst(QList<Order> orders)
{
    orders.removeIf([](const Order &order) { return !isOpenStatus(order.status); });
    std::stable_sort(orders.begin(), orders.end(),
                     [](const Order &a, const Order &b) { return a.createdAt < b.createdAt; });
    return orders;
}

QStringList kioskIds(const QList<Order> &orders)
{
    QStringList ids;
    for (const Order &order : orders) {
        if (order.kioskId && !order.kioskId->isEmpty() && !ids.contains(*order.kioskId))
            ids.append(*order.kioskId);
    }
    return ids;
}

bool matchesFilter(const Order &order, const QString &kioskFilter)
{
    return kioskFilter.isEmpty() || order.kioskId.value_or(QString()) == kioskFilter;
}

QStringList newOrderIds(const QSet<QString> &seen, const QList<Order> &orders)
{
    QStringList ids;
    for (const Order &order : orders) {
        if (order.status == OrderStatus::pending && !seen.contains(order.id) &&
            !ids.contains(order.id))
            ids.append(order.id);
    }
    return ids;
}

QSet<QString> idsOf(const QList<Order> &orders)
{
    QSet<QString> ids;
    ids.reserve(orders.size());
    for (const Order &order : orders)
        ids.insert(order.id);
    return ids;
}

QVariantMap cardRecord(const Order &order, const QDateTime &now, std::optional<OrderStatus> pending)
{
    QVariantList items;
    items.reserve(order.items.size());
    for (const CartItem &item : order.items) {
        QVariantList options;
        options.reserve(item.options.size());
        for (const ChosenOption &option : item.options)
            options.append(QVariantMap{{QStringLiteral("text"), option_lines::kitchenText(option)},
                                       {QStringLiteral("removal"), option_rules::isRemoval(option)},
                                       {QStringLiteral("part"), option_rules::isMealPart(option)}});
        items.append(QVariantMap{{QStringLiteral("quantity"), item.quantity},
                                 {QStringLiteral("name"), item.product.nameFr},
                                 {QStringLiteral("options"), options},
                                 {QStringLiteral("lineId"), item.lineId},
                                 {QStringLiteral("done"), item.done}});
    }
    return {
        {QStringLiteral("id"), order.id},
        {QStringLiteral("displayNumber"), order.displayNumber()},
        {QStringLiteral("time"), order.createdAt.toString(QStringLiteral("HH:mm"))},
        {QStringLiteral("kioskId"), order.kioskId.value_or(QString())},
        {QStringLiteral("serviceMode"), order.serviceModeText()},
        {QStringLiteral("status"), statusName(order.status)},
        {QStringLiteral("urgent"), isUrgent(order.createdAt, now)},
        {QStringLiteral("items"), items},
        {QStringLiteral("pending"), pending.has_value()},
        {QStringLiteral("pendingStatus"), pending ? statusName(*pending) : QString()},
    };
}

std::optional<Order> stationView(const Order &order, const QStringList &categories,
                                 const QHash<QString, QString> &categoryOfProduct)
{
    if (categories.isEmpty())
        return order;
    Order view = order;
    view.items.removeIf([&](const CartItem &item) {
        return !categories.contains(categoryOfProduct.value(item.product.id));
    });
    if (view.items.isEmpty())
        return std::nullopt;
    return view;
}

QList<Order> recallable(QList<Order> orders)
{
    orders.removeIf([](const Order &order) {
        return order.status != OrderStatus::completed && order.status != OrderStatus::cancelled;
    });
    std::stable_sort(orders.begin(), orders.end(),
                     [](const Order &a, const Order &b) { return a.createdAt > b.createdAt; });
    if (orders.size() > kRecallCount)
        orders.resize(kRecallCount);
    return orders;
}

QVariantMap recallRecord(const Order &order, const QDateTime &now)
{
    QVariantMap record = cardRecord(order, now);
    record.insert(QStringLiteral("statusText"), order.status == OrderStatus::cancelled
                                                    ? QStringLiteral("Annulée")
                                                    : QStringLiteral("Servie"));
    return record;
}

} // namespace velmo::kitchen
