/*
 * Turns orders and period statistics into what the staff screens show: period bounds, labelled
 * figures, French titles and rows of the recent orders table. Most of it is free functions without
 * state, which take the current time as an argument so that one caller's calls can agree on it. A
 * figure goes through its key, title and value to become a card. ReadState alone keeps something
 * between calls: the time of the last good read and the outcome of the latest one, from which it
 * builds the stale and unknown notices.
 */
#include "screens/restaurant/dashboard_stats.h"

#include "models/money.h"

namespace velmo::dashboard {

QDateTime periodStart(const QString &period, const QDateTime &now)
{
    // The qualified name matters: a bare periodStart would find this very function and call itself
    // without end.
    if (const std::optional<QDateTime> start = velmo::periodStart(period, now))
        return *start;
    // A name the shared rule does not know falls back to local midnight of the current day.
    return now.date().startOfDay();
}

QList<Order> filterOrdersByPeriod(const QList<Order> &orders, const QString &period,
                                  const QDateTime &now)
{
    const QDateTime start = periodStart(period, now);
    QList<Order> kept;
    for (const Order &order : orders) {
        // The bound is strict: with a start of 00:00:00, an order made at exactly 00:00:00 is left
        // out and one made a millisecond later is kept.
        if (order.createdAt > start)
            kept.append(order);
    }
    return kept;
}

QString figureKey(Figure figure)
{
    switch (figure) {
    case Figure::revenue:
        return QStringLiteral("revenue");
    case Figure::completed:
        return QStringLiteral("completed");
    case Figure::average:
        return QStringLiteral("average");
    case Figure::open:
        return QStringLiteral("open");
    case Figure::pending:
        return QStringLiteral("pending");
    case Figure::preparing:
        return QStringLiteral("preparing");
    case Figure::ready:
        return QStringLiteral("ready");
    case Figure::cancelled:
        return QStringLiteral("cancelled");
    }
    // Reached only by a value outside the enum. Without a default branch, the compiler can warn
    // when a new figure lacks its case.
    return {};
}

QString figureTitle(Figure figure)
{
    switch (figure) {
    case Figure::revenue:
        return QStringLiteral("Chiffre d'affaires");
    case Figure::completed:
        return QStringLiteral("Commandes terminées");
    case Figure::average:
        return QStringLiteral("Panier moyen");
    case Figure::open:
        return QStringLiteral("En cours");
    case Figure::pending:
        return QStringLiteral("En attente");
    case Figure::preparing:
        return QStringLiteral("En préparation");
    case Figure::ready:
        return QStringLiteral("Prêtes");
    case Figure::cancelled:
        return QStringLiteral("Annulées");
    }
    return {};
}

QString figureValue(Figure figure, const std::optional<PeriodStatistics> &statistics)
{
    // No statistics gives the dash and not a zero, which would read as a real count. The constant
    // holds a non-ASCII character, hence fromUtf8.
    if (!statistics)
        return QString::fromUtf8(kUnknownValue);
    const PeriodStatistics &s = *statistics;
    switch (figure) {
    case Figure::revenue:
        return formatPrice(s.totalRevenue);
    case Figure::completed:
        return QString::number(s.totalOrders);
    case Figure::average:
        return formatPrice(s.averageOrderValue());
    case Figure::open:
        // Despite its name, pendingOrders serves the wider "En cours" figure; the orders of the
        // pending status alone are counted in the next case.
        return QString::number(s.pendingOrders);
    case Figure::pending:
        return QString::number(s.count(OrderStatus::pending));
    case Figure::preparing:
        return QString::number(s.count(OrderStatus::preparing));
    case Figure::ready:
        return QString::number(s.count(OrderStatus::ready));
    case Figure::cancelled:
        return QString::number(s.count(OrderStatus::cancelled));
    }
    return {};
}

QVariantList figureCards(const QList<Figure> &figures,
                         const std::optional<PeriodStatistics> &statistics)
{
    QVariantList cards;
    for (Figure figure : figures) {
        cards.append(QVariantMap{{QStringLiteral("key"), figureKey(figure)},
                                 {QStringLiteral("title"), figureTitle(figure)},
                                 {QStringLiteral("value"), figureValue(figure, statistics)}});
    }
    return cards;
}

// Clears the whole failure, reason included, so that no old error text outlives a successful read.
void ReadState::noteGood(const QDateTime &time)
{
    m_lastGood = time;
    m_failed = false;
    m_unreachable = false;
    m_reason.clear();
}

// Leaves m_lastGood alone, and that decides the notice: after a good read at 15:36:09 a failure
// makes the state stale, while with no good read before it the state is unknown.
void ReadState::noteFailed(bool unreachable, const QString &reason)
{
    m_failed = true;
    m_unreachable = unreachable;
    m_reason = reason;
}

// A fresh object has neither a good time nor a failure, so both notices are empty until the next
// read ends.
void ReadState::reset()
{
    *this = ReadState();
}

QString ReadState::failureText() const
{
    // The reason is left out here even if one was given; it is shown only when the kiosk answered
    // with a refusal.
    if (m_unreachable)
        return QStringLiteral("Borne injoignable");
    return QStringLiteral("Erreur de lecture : ") + m_reason;
}

QString ReadState::staleText() const
{
    if (!isStale())
        return {};
    return failureText() + QStringLiteral(" — chiffres de ") +
           m_lastGood.toString(QStringLiteral("HH:mm:ss"));
}

QString ReadState::unknownText() const
{
    if (!isUnknown())
        return {};
    return failureText() + QStringLiteral(" — chiffres inconnus");
}

QString formatDate(const QDate &date)
{
    return date.toString(QStringLiteral("dd/MM/yyyy"));
}

QString frenchMonthName(int month)
{
    static const char *const names[] = {"Janvier",   "Février", "Mars",     "Avril",
                                        "Mai",       "Juin",    "Juillet",  "Août",
                                        "Septembre", "Octobre", "Novembre", "Décembre"};
    // Also covers an invalid QDate, whose month() is 0, and keeps the index below within the
    // table: month 8 reads names[7], "Août".
    if (month < 1 || month > 12)
        return {};
    return QString::fromUtf8(names[month - 1]);
}

QString periodTitle(const QString &period, const QDateTime &now)
{
    const QDate today = now.date();
    if (period == QLatin1String("today"))
        return QStringLiteral("Aujourd'hui - ") + formatDate(today);
    if (period == QLatin1String("week")) {
        // The range ends today and not on Sunday, so on a Monday both dates are the same.
        return QStringLiteral("Cette semaine - ") + formatDate(periodStart(period, now).date()) +
               QStringLiteral(" à ") + formatDate(today);
    }
    if (period == QLatin1String("month"))
        return QStringLiteral("Ce mois - %1 %2")
            .arg(frenchMonthName(today.month()))
            .arg(today.year());
    // Unlike periodStart, an unknown name is not taken as today here: the title stays empty.
    return {};
}

QString periodLabel(const QString &period)
{
    if (period == QLatin1String("today"))
        return QStringLiteral("Aujourd'hui");
    if (period == QLatin1String("week"))
        return QStringLiteral("Cette semaine");
    if (period == QLatin1String("month"))
        return QStringLiteral("Ce mois");
    return {};
}

// Words for a single order; the cards take their plural titles from figureTitle instead.
QString statusText(OrderStatus status)
{
    switch (status) {
    case OrderStatus::pending:
        return QStringLiteral("En attente");
    case OrderStatus::preparing:
        return QStringLiteral("En préparation");
    case OrderStatus::ready:
        return QStringLiteral("Prêt");
    case OrderStatus::completed:
        return QStringLiteral("Terminé");
    case OrderStatus::cancelled:
        return QStringLiteral("Annulée");
    }
    return {};
}

QVariantMap recentOrderRow(const Order &order)
{
    // Counts pieces and not lines: two lines of quantities 2 and 3 give 5 articles.
    int articles = 0;
    for (const CartItem &line : order.items)
        articles += line.quantity;
    // A missing kiosk id and an empty one are treated alike, and the test also guards the
    // dereference in the row below.
    const bool hasKiosk = order.kioskId && !order.kioskId->isEmpty();
    return {
        {QStringLiteral("id"), order.id},
        {QStringLiteral("number"), order.displayNumber()},
        {QStringLiteral("time"), order.createdAt.toString(QStringLiteral("HH:mm"))},
        {QStringLiteral("articles"), articles},
        {QStringLiteral("total"), formatPrice(order.totalPrice)},
        {QStringLiteral("status"), statusName(order.status)},
        {QStringLiteral("statusText"), statusText(order.status)},
        {QStringLiteral("kiosk"), hasKiosk ? *order.kioskId : QStringLiteral("-")},
    };
}

} // namespace velmo::dashboard
