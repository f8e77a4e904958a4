/*
 * Stores kitchen tickets as rows of a SQLite table, each with its order as JSON, and turns them
 * back into orders. Writing goes through toTicketJson() and appendTo(), reading through entryOf()
 * and fromTicketJson(). The instance methods take their connection from database(), which first
 * makes sure the table exists, while appendTo() uses the one it is handed. Reading leaves the row
 * in place: the caller takes oldest(), prints it, then calls remove(), so a ticket that fails to
 * print stays at the head.
 */
#include "services/printing/kitchen_ticket_queue.h"

#include "models/iso_time.h"
#include "models/record_error.h"
#include "platform/clock.h"
#include "services/database/schema.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace velmo {

namespace {

const QString kInsert = QStringLiteral(
    "INSERT INTO kitchen_ticket_queue (order_id, ticket, queued_at) VALUES (?, ?, ?)");
const QString kSelectOrderStatus = QStringLiteral("SELECT status FROM orders WHERE id = ?");
// Preparing a SELECT on a table that does not exist is an error in SQLite, so storedStatus() looks
// the table up here first.
const QString kSelectOrdersTable =
    QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'orders'");

// Expects a statement already stepped onto a row, with the columns in the order id, ticket,
// queued_at. JSON that does not parse gives an empty object, hence an order without id or lines,
// and an unreadable time gives an invalid QDateTime; neither throws here.
std::optional<KitchenTicketQueue::Entry> entryOf(sql::Statement &statement)
{
    const QJsonObject json = QJsonDocument::fromJson(statement.columnText(1).toUtf8()).object();
    // The copy flag has no column of its own: it travels inside the ticket's JSON, and a missing
    // key reads as false.
    return KitchenTicketQueue::Entry{statement.columnInt64(0),
                                     KitchenTicketQueue::fromTicketJson(json),
                                     iso_time::parse(statement.columnText(2)).value_or(QDateTime()),
                                     json.value(QStringLiteral("copy")).toBool(false)};
}

} // namespace

KitchenTicketQueue::KitchenTicketQueue(ConnectionSource source) : m_source(std::move(source)) {}

sql::Connection &KitchenTicketQueue::database()
{
    // Made here, on whatever connection is current: cheap when it exists.
    sql::Connection &db = m_source();
    db.exec(QString::fromLatin1(schema::kCreateKitchenTicketQueue));
    return db;
}

qint64 KitchenTicketQueue::append(const Order &order)
{
    return appendTo(database(), order, Clock::instance().now());
}

qint64 KitchenTicketQueue::appendTo(sql::Connection &db, const Order &order,
                                    const QDateTime &queuedAt, bool copy)
{
    sql::Statement insert = db.prepare(kInsert);
    insert.bind(1, order.id);
    insert.bind(2, QString::fromUtf8(
                       QJsonDocument(toTicketJson(order, copy)).toJson(QJsonDocument::Compact)));
    insert.bind(3, iso_time::format(queuedAt));
    insert.run();
    // SQLite keeps this id per connection, so it must be read before anything else is inserted on
    // `db`.
    return db.lastInsertRowId();
}

std::optional<KitchenTicketQueue::Entry> KitchenTicketQueue::oldest()
{
    // Ordered by id rather than queued_at, so a change of the system clock does not reorder the
    // waiting tickets.
    sql::Statement select = database().prepare(QStringLiteral(
        "SELECT id, ticket, queued_at FROM kitchen_ticket_queue ORDER BY id LIMIT 1"));
    if (!select.step())
        return std::nullopt;
    return entryOf(select);
}

QList<KitchenTicketQueue::Entry> KitchenTicketQueue::entries()
{
    sql::Statement select = database().prepare(
        QStringLiteral("SELECT id, ticket, queued_at FROM kitchen_ticket_queue ORDER BY id"));
    QList<Entry> result;
    // entryOf() returns a value for every row, so the dereference needs no check.
    while (select.step())
        result.append(*entryOf(select));
    return result;
}

bool KitchenTicketQueue::contains(qint64 id)
{
    sql::Statement select =
        database().prepare(QStringLiteral("SELECT 1 FROM kitchen_ticket_queue WHERE id = ?"));
    select.bind(1, id);
    return select.step();
}

bool KitchenTicketQueue::holdsOrder(const QString &orderId)
{
    sql::Statement select = database().prepare(
        QStringLiteral("SELECT 1 FROM kitchen_ticket_queue WHERE order_id = ? LIMIT 1"));
    select.bind(1, orderId);
    return select.step();
}

std::optional<OrderStatus> KitchenTicketQueue::storedStatus(const QString &orderId)
{
    sql::Connection &db = database();
    if (!db.prepare(kSelectOrdersTable).step())
        return std::nullopt;
    sql::Statement select = db.prepare(kSelectOrderStatus);
    select.bind(1, orderId);
    if (!select.step())
        return std::nullopt;
    return statusFromDatabase(select.columnText(0));
}

// An id that is no longer in the table deletes nothing and is not an error.
void KitchenTicketQueue::remove(qint64 id)
{
    sql::Statement remove =
        database().prepare(QStringLiteral("DELETE FROM kitchen_ticket_queue WHERE id = ?"));
    remove.bind(1, id);
    remove.run();
}

int KitchenTicketQueue::size()
{
    sql::Statement count =
        database().prepare(QStringLiteral("SELECT COUNT(*) FROM kitchen_ticket_queue"));
    return count.step() ? count.columnInt(0) : 0;
}

// Prices, total and discount are not stored, so an order read back can fill a kitchen ticket but
// not a customer's.
QJsonObject KitchenTicketQueue::toTicketJson(const Order &order, bool copy)
{
    QJsonArray lines;
    for (const CartItem &item : order.items) {
        QJsonObject line{{QStringLiteral("productId"), item.product.id},
                         {QStringLiteral("nameFr"), item.product.nameFr},
                         {QStringLiteral("descriptionFr"), item.product.descriptionFr},
                         {QStringLiteral("quantity"), item.quantity}};
        if (!item.options.isEmpty())
            line.insert(QStringLiteral("options"), ChosenOption::listToJson(item.options));
        lines.append(line);
    }
    QJsonObject json{{QStringLiteral("id"), order.id},
                     {QStringLiteral("createdAt"), iso_time::format(order.createdAt)},
                     {QStringLiteral("items"), lines}};
    // Unset optional fields leave their key out instead of storing null or 0: an order with number
    // 12 and no kiosk gets "number": 12 and no "kioskId".
    if (order.number)
        json.insert(QStringLiteral("number"), *order.number);
    if (order.kioskId)
        json.insert(QStringLiteral("kioskId"), *order.kioskId);
    if (order.serviceMode)
        json.insert(QStringLiteral("serviceMode"), serviceModeName(*order.serviceMode));
    if (copy)
        json.insert(QStringLiteral("copy"), true);
    return json;
}

Order KitchenTicketQueue::fromTicketJson(const QJsonObject &json)
{
    Order order;
    order.id = json.value(QStringLiteral("id")).toString();
    order.createdAt =
        iso_time::parse(json.value(QStringLiteral("createdAt")).toString()).value_or(QDateTime());
    // toInt() yields 0 for a missing key, which would turn an order without a number into order 0;
    // hence the test for the key.
    if (json.contains(QStringLiteral("number")))
        order.number = json.value(QStringLiteral("number")).toInt();
    if (json.contains(QStringLiteral("kioskId")))
        order.kioskId = json.value(QStringLiteral("kioskId")).toString();
    order.serviceMode = serviceModeFromName(json.value(QStringLiteral("serviceMode")).toString());
    const QJsonArray lines = json.value(QStringLiteral("items")).toArray();
    for (const QJsonValue &value : lines) {
        const QJsonObject line = value.toObject();
        CartItem item;
        item.product.id = line.value(QStringLiteral("productId")).toString();
        item.product.nameFr = line.value(QStringLiteral("nameFr")).toString();
        item.product.descriptionFr = line.value(QStringLiteral("descriptionFr")).toString();
        item.quantity = line.value(QStringLiteral("quantity")).toInt();
        // Caught inside the loop, so one bad option list costs only its own line's options.
        try {
            item.options = ChosenOption::listFromJson(line.value(QStringLiteral("options")));
        } catch (const RecordError &) {
            // Unreadable options print as none rather than losing the line.
            item.options.clear();
        }
        order.items.append(item);
    }
    return order;
}

} // namespace velmo
