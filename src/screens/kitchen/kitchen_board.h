#pragma once

#include "models/order.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace velmo::kitchen {

// The rules of the kitchen display's board, apart from any screen: which
// orders it shows and in which order, when an order is late, which kiosks
// its filter offers, and which orders are new since the last list.

// A card's age is the whole minutes since its order was created (0 for an
// order whose creation time lies ahead of `now`, or unknown). A card turns
// amber ("warn") once its age exceeds the warning minutes and red ("late")
// once it exceeds the late minutes: with 8 and 15, 8:59 is not amber, 9:00
// is; 15:59 is not late, 16:00 is. Both come from the settings store
// (kitchen/warn_minutes, kitchen/late_minutes); a value that is not a
// whole number of at least 1 reads as its default, and a warning later
// than the late time reads as the late time (no amber step then).
constexpr int kWarnAfterMinutes = 8;
constexpr int kUrgentAfterMinutes = 15;
constexpr const char *kWarnMinutesKey = "kitchen/warn_minutes";
constexpr const char *kLateMinutesKey = "kitchen/late_minutes";

enum class Urgency { none, warn, late };

struct AgeThresholds
{
    int warnMinutes = kWarnAfterMinutes;
    int lateMinutes = kUrgentAfterMinutes;
};

int ageMinutes(const QDateTime &createdAt, const QDateTime &now);
Urgency urgencyOf(const QDateTime &createdAt, const QDateTime &now,
                  const AgeThresholds &thresholds = {});
// "", "warn" or "late": the card's form.
QString urgencyName(Urgency urgency);
// The thresholds from the settings' values (invalid QVariant when unset).
AgeThresholds ageThresholds(const QVariant &warnMinutes, const QVariant &lateMinutes);
// An order is urgent once it is late by the default thresholds.
bool isUrgent(const QDateTime &createdAt, const QDateTime &now);

// The orders the board shows: the open ones (pending, preparing, ready;
// never a completed or cancelled order), oldest first (the longest waiting
// at the top of its column); orders created at the same moment keep the
// order they came in.
QList<Order> openOrdersOldestFirst(QList<Order> orders);

// The kiosks of the filter menu: each kiosk id of `orders` once, in the
// order each first occurs; orders without a kiosk add none.
QStringList kioskIds(const QList<Order> &orders);

// Whether the board shows `order` under the kiosk filter (empty: all).
bool matchesFilter(const Order &order, const QString &kioskFilter);

// The ids of the pending orders of `orders` whose id is not among `seen`
// (every id the board was shown since it opened), in list order: the
// orders that just arrived. An order first seen in another status, or
// seen before and back again, is not new.
QStringList newOrderIds(const QSet<QString> &seen, const QList<Order> &orders);
QSet<QString> idsOf(const QList<Order> &orders);

// What a card shows of an order, as its delegate reads it: "id",
// "displayNumber", "time" ("HH:mm"), "kioskId" (empty when none), "status"
// (the status name), "serviceMode" ("eatIn", "takeAway", empty when the
// customer was not asked), "ageMinutes", "urgency" (urgencyName), "urgent"
// (late), "items", a list of {"quantity",
// "name", "options"} with the French product name and the line's options
// in its order, each {"text" (option_lines::kitchenText: "> Frites",
// "+ Cheddar", "- SANS OIGNONS"), "removal", "part"}, the line's "lineId"
// (empty when the data gave none) and whether it is crossed off ("done"),
// and the cook's change
// still being sent:
// "pending" (whether there is one) and "pendingStatus" (its status name,
// empty when none).
QVariantMap cardRecord(const Order &order, const QDateTime &now,
                       std::optional<OrderStatus> pending = std::nullopt,
                       const AgeThresholds &thresholds = {});

// The all-day counts: what the kitchen still has to make over the open
// orders it has not finished (pending and preparing; ready ones are made).
// One entry per product (its French name) with the sum of its lines'
// quantities, then one per option of those lines (its French name, "Sans
// oignons", a meal's part as its product's name) counted once per unit of
// its line; each part with the largest quantity first, then by name.
struct AllDayCount
{
    QString name;
    int quantity = 0;
    bool option = false;

    bool operator==(const AllDayCount &) const = default;
};
QList<AllDayCount> allDayCounts(const QList<Order> &orders);
// {"id" ("product:" or "option:" and the name), "name", "quantity",
// "option", "text" ("Frites × 14")}.
QVariantMap allDayRecord(const AllDayCount &count);

// A station: the kitchen screen of some categories of the menu
// ("kitchen/categories" in the settings store, a list of category ids;
// empty: every category). What it shows of an order: the lines whose
// product is of one of `categories` (`categoryOfProduct`: product id to
// category id), in their order; none when no line is. Every category: the
// order as it is.
constexpr const char *kStationCategoriesKey = "kitchen/categories";
std::optional<Order> stationView(const Order &order, const QStringList &categories,
                                 const QHash<QString, QString> &categoryOfProduct);

// The orders "Rappel" offers to bring back: the served (completed) and
// cancelled ones of `orders`, newest first (orders of the same moment keep
// the order they came in), at most kRecallCount.
constexpr int kRecallCount = 10;
QList<Order> recallable(QList<Order> orders);

// What the "Rappel" list shows of an order: cardRecord's fields (without
// a change being sent) and "statusText", "Servie" or "Annulée".
QVariantMap recallRecord(const Order &order, const QDateTime &now);

} // namespace velmo::kitchen
