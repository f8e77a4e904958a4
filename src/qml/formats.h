#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

namespace velmo {

// The formatting rules QML shares with C++ (tickets, console), so that a
// screen and a ticket never disagree. A singleton of the "VelmoPlatform"
// module; screens reach it through the Format singleton.
class Formats : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // "450.00 DZD"; see formatPrice().
    Q_INVOKABLE QString price(double amount) const;
    // "450 DZD"; see formatWholePrice().
    Q_INVOKABLE QString wholePrice(double amount) const;
    // The number people read and call out for an order in its kiosk JSON form
    // (keys "id" and, when it has one, "number").
    Q_INVOKABLE QString displayNumber(const QVariantMap &order) const;
    // The part of an order id after its last "_".
    Q_INVOKABLE QString orderNumber(const QString &orderId) const;
};

} // namespace velmo
