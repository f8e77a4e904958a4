#pragma once

#include "models/product_options.h"

#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

namespace velmo {

// A menu product. Its barcode and its creation and change times live only in
// its database row. Immutable: a change is made by building a new record.
struct Product
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString nameFr MEMBER nameFr)
    Q_PROPERTY(QString nameEn MEMBER nameEn)
    Q_PROPERTY(QString nameAr MEMBER nameAr)
    Q_PROPERTY(QString descriptionFr MEMBER descriptionFr)
    Q_PROPERTY(QString descriptionEn MEMBER descriptionEn)
    Q_PROPERTY(QString descriptionAr MEMBER descriptionAr)
    Q_PROPERTY(double price MEMBER price)
    Q_PROPERTY(QString imageUrl MEMBER imageUrl)
    Q_PROPERTY(QString categoryId MEMBER categoryId)
    Q_PROPERTY(bool isAvailable MEMBER isAvailable)
    Q_PROPERTY(QList<velmo::OptionGroup> optionGroups MEMBER optionGroups)
    Q_PROPERTY(QVariantMap allergens READ allergensMap)

public:
    QString id;
    QString nameFr;
    QString nameEn;
    QString nameAr;
    QString descriptionFr;
    QString descriptionEn;
    QString descriptionAr;
    double price = 0.0; // unit price
    QString imageUrl;   // local image file; may be empty
    QString categoryId;
    bool isAvailable = true; // offered on the kiosk
    // What a customer chooses with it (sizes, sauces, extras, a meal's
    // parts), in the order shown; stored in tables of their own.
    QList<OptionGroup> optionGroups;
    // Declared allergens; empty: not declared.
    Allergens allergens;

    // {"milk": "contains", ...} for QML.
    QVariantMap allergensMap() const;

    // From a row of the products table; isAvailable only when "is_available"
    // is the number 1. No groups or allergens: the store adds them. Throws
    // RecordError.
    static Product fromRow(const QVariantMap &row);

    // Full form, "isAvailable" a JSON boolean, "optionGroups" a list (empty
    // when none), "allergens" an object ({} when not declared).
    QJsonObject toJson() const;
    // Short form of the barcode answer: {"id", "nameFr", "nameEn", "nameAr",
    // "price", "imageUrl", "categoryId"}.
    QJsonObject toShortJson() const;
    // Reads the full form; "optionGroups" and "allergens" may be left out
    // (senders from before them): none. Throws RecordError.
    static Product fromJson(const QJsonObject &json);

    // The product of an order line read back from storage or the network:
    // the one stored name in all three languages, no descriptions, image or
    // category, available.
    static Product lineProduct(const QString &id, const QString &name, double unitPrice);

    bool operator==(const Product &) const = default;
};

} // namespace velmo

Q_DECLARE_METATYPE(velmo::Product)
