#pragma once

#include "models/order.h"
#include "models/order_status.h"
#include "models/period_statistics.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

namespace velmo::dashboard {

// The periods the dashboard offers, in menu order.
inline constexpr const char *kPeriods[] = {"today", "week", "month"};

// The start of `period` at `now`: today at 00:00, Monday of this week at
// 00:00, the 1st of this month at 00:00 (the kiosk's own rule); any other
// name counts as "today". The period holds what was created strictly after.
QDateTime periodStart(const QString &period, const QDateTime &now);

// The orders created strictly after the period's start, in list order (no
// end bound).
QList<Order> filterOrdersByPeriod(const QList<Order> &orders, const QString &period,
                                  const QDateTime &now);

// ---- The figures of a period, as every staff screen labels them.
//
// One label, one figure: the dashboard, the administration's overview and
// its monitoring all take their figures from the kiosk's PeriodStatistics
// through these, so the same title always shows the same value.
enum class Figure {
    revenue,   // "Chiffre d'affaires": total of the completed orders
    completed, // "Commandes terminées": their number
    average,   // "Panier moyen": revenue / completed orders
    open,      // "En cours": pending, preparing and ready orders
    pending,   // "En attente"
    preparing, // "En préparation"
    ready,     // "Prêtes"
    cancelled, // "Annulées": never in any of the figures above
};

// "revenue", "completed", "average", "open", "pending", "preparing",
// "ready", "cancelled".
QString figureKey(Figure figure);
QString figureTitle(Figure figure);
// The value as shown: an amount with " DZD" or a count; "—" when the
// figures are not known.
QString figureValue(Figure figure, const std::optional<PeriodStatistics> &statistics);
// {"key", "title", "value"} for each figure, in the given order.
QVariantList figureCards(const QList<Figure> &figures,
                         const std::optional<PeriodStatistics> &statistics);

// What a screen shows for a figure it does not know.
inline constexpr const char *kUnknownValue = "—";

// ---- Whether the figures shown are current.
//
// Unknown until a first good read; then current, or stale from a failed
// read until the next good one. A screen never shows zeros for what it
// could not read, and says how old what it shows is.
class ReadState
{
public:
    // A read brought figures at `time`.
    void noteGood(const QDateTime &time);
    // A read did not: the kiosk did not answer (unreachable) or refused.
    void noteFailed(bool unreachable, const QString &reason);
    // Nothing is known any more (the data's source changed).
    void reset();

    bool hasData() const { return m_lastGood.isValid(); }
    // A read failed after a good one: what is shown is of lastGood().
    bool isStale() const { return hasData() && m_failed; }
    // A read failed and there is nothing to show.
    bool isUnknown() const { return !hasData() && m_failed; }
    bool lastFailed() const { return m_failed; }
    QDateTime lastGood() const { return m_lastGood; }

    // "Borne injoignable — chiffres de 15:36:09" while stale (after a
    // refusal: "Erreur de lecture : <reason> — chiffres de 15:36:09"); else
    // empty.
    QString staleText() const;
    // "Borne injoignable — chiffres inconnus" (after a refusal: "Erreur de
    // lecture : <reason> — chiffres inconnus") when a read failed before any
    // good one; else empty.
    QString unknownText() const;

private:
    QString failureText() const;

    QDateTime m_lastGood;
    bool m_failed = false;
    bool m_unreachable = false;
    QString m_reason;
};

// "dd/MM/yyyy".
QString formatDate(const QDate &date);
// "Janvier" … "Décembre"; empty outside 1..12.
QString frenchMonthName(int month);
// "Aujourd'hui - 15/12/2026", "Cette semaine - 14/12/2026 à 15/12/2026",
// "Ce mois - Décembre 2026"; empty for another period name.
QString periodTitle(const QString &period, const QDateTime &now);
// The menu entry of a period: "Aujourd'hui", "Cette semaine", "Ce mois".
QString periodLabel(const QString &period);

// The status as the staff screens write it: "En attente", "En préparation",
// "Prêt", "Terminé", "Annulée".
QString statusText(OrderStatus status);

// One row of the recent orders table: "id", "number" (the display number),
// "time" ("HH:mm"), "articles" (sum of the quantities), "total" (an amount
// with " DZD"), "status" (its name), "statusText" and "kiosk" ("-" when
// none).
QVariantMap recentOrderRow(const Order &order);

} // namespace velmo::dashboard
