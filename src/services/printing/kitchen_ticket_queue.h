#pragma once

#include "models/order.h"
#include "services/database/sqlite.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <functional>
#include <optional>

namespace velmo {

// The kitchen tickets waiting for the kitchen printer, kept in the database
// file (table kitchen_ticket_queue, made when the file is opened, and here
// on first use when missing) so that a restart loses none. A stored order's
// row is written in the transaction that stores it (OrderStore::storeOrder,
// through appendTo()), so every order the kiosk took has its kitchen ticket
// waiting until it is printed. Each entry holds what the kitchen ticket
// prints: the order's id, short number, time and kiosk, and its lines
// (French name and description, quantity). Entries come out oldest first.
//
// Every operation runs a short statement on the connection it is given and
// lets sql::DatabaseError reach the caller.
class KitchenTicketQueue
{
public:
    // Where the connection comes from, asked at each operation.
    using ConnectionSource = std::function<sql::Connection &()>;

    struct Entry
    {
        qint64 id = 0;
        Order order;
        // When the ticket was queued: a stored order's ticket is queued with
        // it, so this is the order's own time.
        QDateTime queuedAt;
        // A copy asked for by the kitchen ("Réimprimer"): marked as such.
        bool copy = false;
    };

    explicit KitchenTicketQueue(ConnectionSource source);

    // Keeps the order's kitchen ticket at the end of the queue; its entry id.
    qint64 append(const Order &order);
    // The same on `db`, inside the caller's transaction (the table exists:
    // the file was opened by schema_upgrade), queued at `queuedAt`.
    static qint64 appendTo(sql::Connection &db, const Order &order, const QDateTime &queuedAt,
                           bool copy = false);
    // The oldest entry, if any.
    std::optional<Entry> oldest();
    // Every entry, oldest first.
    QList<Entry> entries();
    bool contains(qint64 id);
    // Whether a ticket of this order is waiting.
    bool holdsOrder(const QString &orderId);
    void remove(qint64 id);
    int size();

    // The status of the order as the same file holds it now: none when the
    // file holds no such order (or no orders table at all: a queue of its
    // own).
    std::optional<OrderStatus> storedStatus(const QString &orderId);

    // The stored form of a kitchen ticket and back (lines read back with
    // their French name, description and options only; the order with its
    // service mode); a copy carries "copy": true.
    static QJsonObject toTicketJson(const Order &order, bool copy = false);
    static Order fromTicketJson(const QJsonObject &json);

private:
    sql::Connection &database();

    ConnectionSource m_source;
};

} // namespace velmo
