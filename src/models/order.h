#pragma once

#include "models/cart_item.h"
#include "models/order_status.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace velmo {

// The discount a promotion gave an order at the kiosk. It is not part of the
// stored order (only the discounted total is): the customer ticket prints it,
// and storing the order counts one use of the promotion.
struct OrderDiscount
{
    QString promotionId;
    QString promotionName;
    double amount = 0.0;

    bool operator==(const OrderDiscount &) const = default;
};

// Where the customer eats the order: asked at the kiosk, printed on the
// tickets and the kitchen card. Names "eatIn" and "takeAway".
enum class ServiceMode { eatIn, takeAway };

QString serviceModeName(ServiceMode mode);
std::optional<ServiceMode> serviceModeFromName(const QString &name);

// An order: its lines in cart order, the amount to pay after any discount,
// its preparation state. Immutable: copyWith() makes the changed copy.
struct Order
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString restaurantId MEMBER restaurantId)
    Q_PROPERTY(QList<velmo::CartItem> items MEMBER items)
    Q_PROPERTY(double totalPrice MEMBER totalPrice)
    Q_PROPERTY(velmo::OrderStatus status MEMBER status)
    Q_PROPERTY(QDateTime createdAt MEMBER createdAt)
    Q_PROPERTY(std::optional<QString> kioskId MEMBER kioskId)
    Q_PROPERTY(std::optional<int> number MEMBER number)
    Q_PROPERTY(QString serviceMode READ serviceModeText)

public:
    QString id; // "order_" + creation time in ms
    QString restaurantId;
    QList<CartItem> items;
    double totalPrice = 0.0;
    OrderStatus status = OrderStatus::pending;
    QDateTime createdAt; // local time
    std::optional<QString> kioskId;
    // The kiosk's short number of the day (1, 2, 3... from local midnight),
    // given when the order is stored; none before, and on orders from a
    // peer that does not send one. JSON key "number".
    std::optional<int> number;
    // Only on an order being placed at this kiosk: the applied promotion.
    std::optional<OrderDiscount> discount;
    // Eat in or take away; none when the customer was not asked (orders
    // from before the question, peers that do not send it). JSON key
    // "serviceMode", there only when set; column service_mode.
    std::optional<ServiceMode> serviceMode;

    // The mode's name, or "" when not asked.
    QString serviceModeText() const;

    // The same order with another status.
    Order copyWith(OrderStatus newStatus) const;

    // The number people read and call out: the short number of the day when
    // the order has one, else the part of the id after its last "_".
    QString displayNumber() const;

    // From an orders row and its lines. An unknown status reads as pending;
    // a null kiosk_id as none; a missing or null "number" as none; a
    // missing, null or unknown "service_mode" as not asked. Throws
    // RecordError.
    static Order fromRow(const QVariantMap &row, QList<CartItem> items);

    // The form the kiosk sends: lines {"productId", "productName",
    // "quantity", "totalPrice", "options"} with the French name, the line
    // total (supplements included) and the chosen options (a list, empty
    // when none); "serviceMode" when set.
    QJsonObject toKioskJson() const;
    // The kiosk's form of an open order for the kitchen: each stored line
    // also with its "lineId" and whether the kitchen crossed it off ("done").
    QJsonObject toKitchenJson() const;
    // Reads what the kiosk sent: a line's unit price is its total divided by
    // its quantity; "number" when present and not null (an integer);
    // "options" absent or null: none; a "serviceMode" of no known name
    // reads as not asked (a newer kiosk's); a line's "lineId" and "done"
    // absent: none, not done; an unknown status or a bad key throws
    // RecordError.
    static Order fromKioskJson(const QJsonObject &json);

    // The orders of a list in the kiosk's form. An entry that cannot be
    // read is left out, so that one bad order never hides the others:
    // `unreadable` gets one text per such entry, its id (or "#" and its
    // place) and why.
    static QList<Order> listFromKioskJson(const QJsonArray &list, QStringList *unreadable);

    // The form the kiosk accepts: lines {"productId", "productName",
    // "productPrice", "quantity", "options"} with the unit price
    // (supplements included) and the chosen options, the discount
    // {"promotionId", "promotionName", "amount"} when there is one, and
    // "serviceMode" when set.
    QJsonObject toPostedJson() const;
    // Reads an order posted to the kiosk; an unknown status, an unknown
    // service mode or a bad key throws RecordError. "discount",
    // "serviceMode" and a line's "options" may be left out or null.
    static Order fromPostedJson(const QJsonObject &json);

    // ---- What the kiosk takes (the API and the checkout alike).

    // The largest price, line total or order total taken, in the currency.
    static constexpr double kMaxAmount = 10'000'000.0;
    static constexpr int kMaxQuantity = 999;
    // How far the total may lie from its lines less its discount: rounding
    // to the cent.
    static constexpr double kTotalTolerance = 0.005;

    // Why the order cannot be taken, or none: an id, at least one line,
    // every price and amount a finite number from 0 to kMaxAmount, every
    // quantity from 1 to kMaxQuantity, and a total that is the sum of the
    // lines (less the discount when there is one, which is at most that
    // sum) to the cent; on a line at most option_rules::kMaxOptionsPerLine
    // options, each supplement a finite number from 0 to kMaxAmount, and a
    // unit price no lower than the sum of its supplements. The options are
    // not checked against the menu: a line keeps what it chose.
    std::optional<QString> placementProblem() const;

    // A digest (SHA-256, hex) of what the order asks for: its id,
    // restaurant, kiosk, status, lines (product, name, unit price,
    // quantity, and their options when they have some), total, discount and
    // service mode when set; not its time or number. The same order sent
    // again has the same digest; an order without options or service mode
    // has the digest it had before they existed.
    QString contentHash() const;

    bool operator==(const Order &) const = default;
};

} // namespace velmo

Q_DECLARE_METATYPE(velmo::Order)
