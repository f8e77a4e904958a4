#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

namespace velmo {

// A menu category. Immutable: a change is made by building a new record.
struct Category
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString nameFr MEMBER nameFr)
    Q_PROPERTY(QString nameEn MEMBER nameEn)
    Q_PROPERTY(QString nameAr MEMBER nameAr)
    Q_PROPERTY(QString imageUrl MEMBER imageUrl)
    Q_PROPERTY(int sortOrder MEMBER sortOrder)

public:
    QString id;
    QString nameFr;
    QString nameEn;
    QString nameAr;
    QString imageUrl; // local image file; may be empty
    int sortOrder = 0;

    // From a row of the categories table; throws RecordError.
    static Category fromRow(const QVariantMap &row);

    // {"id", "nameFr", "nameEn", "nameAr", "imageUrl", "sortOrder"}.
    QJsonObject toJson() const;
    // Throws RecordError on a missing key, a non-text name or a non-integer
    // "sortOrder".
    static Category fromJson(const QJsonObject &json);

    bool operator==(const Category &) const = default;
};

} // namespace velmo

Q_DECLARE_METATYPE(velmo::Category)
