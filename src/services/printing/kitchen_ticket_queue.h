#pragma once

#include "models/order.h"
#include "services/database/sqlite.h"

#include <QJsonObject>
#include <QList>
#include <functional>
#include <optional>

namespace velmo {

// The kitchen tickets waiting for the kitchen printer, kept in the database
// file (table kitchen_ticket_queue, created on first use when missing; the
// schema version is not touched) so that a restart loses none. Each entry
// holds what the kitchen ticket prints: the order's id, short number, time
// and kiosk, and its lines (French name and description, quantity).
// Entries come out oldest first.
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
    };

    explicit KitchenTicketQueue(ConnectionSource source);

    // Keeps the order's kitchen ticket at the end of the queue; its entry id.
    qint64 append(const Order &order);
    // The oldest entry, if any.
    std::optional<Entry> oldest();
    // Every entry, oldest first.
    QList<Entry> entries();
    bool contains(qint64 id);
    void remove(qint64 id);
    int size();

    // The stored form of a kitchen ticket and back (lines read back with
    // their French name and description only).
    static QJsonObject toTicketJson(const Order &order);
    static Order fromTicketJson(const QJsonObject &json);

private:
    sql::Connection &database();

    ConnectionSource m_source;
};

} // namespace velmo
