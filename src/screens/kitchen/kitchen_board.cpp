/*
 * Turns a list of orders and a given moment into what the kitchen screen draws. The functions keep
 * no state and read neither clock nor settings: `now`, thresholds, filter and station come in as
 * arguments. A raw list is first cut to the open orders and sorted, then narrowed by kiosk and
 * station, and at last shaped into maps for the cards and the all-day counts. Lists that get
 * filtered or sorted are taken by value, so the caller's own list stays as it was.
 */
#include "screens/kitchen/kitchen_board.h"

#include "services/printing/option_lines.h"

#include <QVariantList>
#include <algorithm>

namespace velmo::kitchen {

int ageMinutes(const QDateTime &createdAt, const QDateTime &now)
{
    // An unknown time counts as age 0, which no threshold of one minute or more is exceeded by.
    if (!createdAt.isValid() || !now.isValid())
        return 0;
    const qint64 elapsedMs = createdAt.msecsTo(now);
    // The division drops the started minute: 539,999 ms gives 8, 540,000 ms gives 9. A creation
    // time ahead of `now` is held at 0 instead of giving a negative age.
    return elapsedMs < 0 ? 0 : int(elapsedMs / 60000);
}

Urgency urgencyOf(const QDateTime &createdAt, const QDateTime &now, const AgeThresholds &thresholds)
{
    const int age = ageMinutes(createdAt, now);
    // Late is tested first because a late age exceeds the warning too: with 8 and 15, an age of 16
    // passes both tests and must come out red.
    if (age > thresholds.lateMinutes)
        return Urgency::late;
    if (age > thresholds.warnMinutes)
        return Urgency::warn;
    return Urgency::none;
}

QString urgencyName(Urgency urgency)
{
    switch (urgency) {
    case Urgency::warn:
        return QStringLiteral("warn");
    case Urgency::late:
        return QStringLiteral("late");
    case Urgency::none:
        break;
    }
    return QString();
}

namespace {

int minutesSetting(const QVariant &value, int fallback)
{
    bool ok = false;
    // Going through text accepts a stored number as well as a typed " 12 ". An unset value becomes
    // an empty text, which fails to parse and so gives the fallback, as does "7.5".
    const int minutes = value.toString().trimmed().toInt(&ok);
    return ok && minutes >= 1 ? minutes : fallback;
}

} // namespace

AgeThresholds ageThresholds(const QVariant &warnMinutes, const QVariant &lateMinutes)
{
    AgeThresholds thresholds;
    thresholds.lateMinutes = minutesSetting(lateMinutes, kUrgentAfterMinutes);
    // The late time has to be settled before this, as it caps the warning even when that is only
    // the default: late 5 with no warning set gives 5 and 5.
    thresholds.warnMinutes =
        std::min(minutesSetting(warnMinutes, kWarnAfterMinutes), thresholds.lateMinutes);
    return thresholds;
}

bool isUrgent(const QDateTime &createdAt, const QDateTime &now)
{
    return urgencyOf(createdAt, now) == Urgency::late;
}

QList<Order> openOrdersOldestFirst(QList<Order> orders)
{
    orders.removeIf([](const Order &order) { return !isOpenStatus(order.status); });
    // The stable sort keeps cards created at the same moment from swapping places between two
    // reads of the same list.
    std::stable_sort(orders.begin(), orders.end(),
                     [](const Order &a, const Order &b) { return a.createdAt < b.createdAt; });
    return orders;
}

QStringList kioskIds(const QList<Order> &orders)
{
    QStringList ids;
    for (const Order &order : orders) {
        // The presence test must stay in front, since the two tests after it dereference the
        // optional.
        if (order.kioskId && !order.kioskId->isEmpty() && !ids.contains(*order.kioskId))
            ids.append(*order.kioskId);
    }
    return ids;
}

bool matchesFilter(const Order &order, const QString &kioskFilter)
{
    // An order without a kiosk compares as an empty id, so a set filter hides it.
    return kioskFilter.isEmpty() || order.kioskId.value_or(QString()) == kioskFilter;
}

QStringList newOrderIds(const QSet<QString> &seen, const QList<Order> &orders)
{
    QStringList ids;
    for (const Order &order : orders) {
        // The second lookup keeps an id that occurs twice in the list from being reported twice.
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

QVariantMap cardRecord(const Order &order, const QDateTime &now, std::optional<OrderStatus> pending,
                       const AgeThresholds &thresholds)
{
    const Urgency urgency = urgencyOf(order.createdAt, now, thresholds);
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
    // "status" stays what the order itself says; the status the cook asked for travels apart in
    // "pendingStatus", so a card can show both.
    return {
        {QStringLiteral("id"), order.id},
        {QStringLiteral("displayNumber"), order.displayNumber()},
        {QStringLiteral("time"), order.createdAt.toString(QStringLiteral("HH:mm"))},
        {QStringLiteral("kioskId"), order.kioskId.value_or(QString())},
        {QStringLiteral("serviceMode"), order.serviceModeText()},
        {QStringLiteral("status"), statusName(order.status)},
        {QStringLiteral("ageMinutes"), ageMinutes(order.createdAt, now)},
        {QStringLiteral("urgency"), urgencyName(urgency)},
        {QStringLiteral("urgent"), urgency == Urgency::late},
        {QStringLiteral("items"), items},
        {QStringLiteral("pending"), pending.has_value()},
        {QStringLiteral("pendingStatus"), pending ? statusName(*pending) : QString()},
    };
}

QList<AllDayCount> allDayCounts(const QList<Order> &orders)
{
    QList<AllDayCount> products;
    QList<AllDayCount> options;
    // Entries are merged by name alone. Lines of 2 and 3 burgers, the first with Cheddar, give
    // burger 5 and Cheddar 2.
    const auto add = [](QList<AllDayCount> &counts, const QString &name, int quantity,
                        bool option) {
        for (AllDayCount &count : counts) {
            if (count.name == name) {
                count.quantity += quantity;
                return;
            }
        }
        counts.append(AllDayCount{name, quantity, option});
    };
    for (const Order &order : orders) {
        if (order.status != OrderStatus::pending && order.status != OrderStatus::preparing)
            continue;
        for (const CartItem &item : order.items) {
            // A negative quantity would lower the sum of the other lines, and a zero would add an
            // empty entry.
            if (item.quantity <= 0)
                continue;
            add(products, item.product.nameFr, item.quantity, false);
            for (const ChosenOption &option : item.options)
                add(options, option.nameFr, item.quantity, true);
        }
    }
    const auto largestFirst = [](const AllDayCount &a, const AllDayCount &b) {
        if (a.quantity != b.quantity)
            return a.quantity > b.quantity;
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    };
    // Products and options are sorted apart, so an option stays behind the products however large
    // its count.
    std::sort(products.begin(), products.end(), largestFirst);
    std::sort(options.begin(), options.end(), largestFirst);
    return products + options;
}

QVariantMap allDayRecord(const AllDayCount &count)
{
    return {
        {QStringLiteral("id"),
         (count.option ? QStringLiteral("option:") : QStringLiteral("product:")) + count.name},
        {QStringLiteral("name"), count.name},
        {QStringLiteral("quantity"), count.quantity},
        {QStringLiteral("option"), count.option},
        {QStringLiteral("text"),
         count.name + QStringLiteral(" × ") + QString::number(count.quantity)},
    };
}

std::optional<Order> stationView(const Order &order, const QStringList &categories,
                                 const QHash<QString, QString> &categoryOfProduct)
{
    // Without categories the product map is not consulted, so the full board works before the menu
    // has been read.
    if (categories.isEmpty())
        return order;
    Order view = order;
    // A product missing from the map has an empty category, so its line drops out unless the
    // station lists an empty id.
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
    // Cut only after sorting, so that the newest orders are the ones kept.
    if (orders.size() > kRecallCount)
        orders.resize(kRecallCount);
    return orders;
}

QVariantMap recallRecord(const Order &order, const QDateTime &now)
{
    QVariantMap record = cardRecord(order, now);
    // Only cancelled is told apart; whatever else comes in reads as served, so the order should be
    // one that recallable() let through.
    record.insert(QStringLiteral("statusText"), order.status == OrderStatus::cancelled
                                                    ? QStringLiteral("Annulée")
                                                    : QStringLiteral("Servie"));
    return record;
}

} // namespace velmo::kitchen
