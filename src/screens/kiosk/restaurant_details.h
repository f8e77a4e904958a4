#pragma once

#include "models/restaurant_settings.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace velmo {

// The restaurant's details as the kiosk's screens show them: the record the
// settings store holds (restaurant_settings::load()), read when the object
// is made and again at each reload(), so a change made by the administration
// reaches the customer's screens when they next reload, without a restart.
//
// Pictures are given as URLs for an Image: an absolute path as it is, a
// relative one inside the data directory, a "file:" or "qrc:" URL as it is;
// an empty URL when none is stored. Whether the file decodes is the Image's
// business (its status).
class RestaurantDetails : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString address READ address NOTIFY changed)
    Q_PROPERTY(QString phone READ phone NOTIFY changed)
    Q_PROPERTY(QUrl bannerSource READ bannerSource NOTIFY changed)
    Q_PROPERTY(QUrl logoSource READ logoSource NOTIFY changed)

public:
    explicit RestaurantDetails(QObject *parent = nullptr);

    QString name() const { return m_settings.name.trimmed(); }
    QString address() const { return m_settings.address.trimmed(); }
    QString phone() const { return m_settings.phone.trimmed(); }
    QUrl bannerSource() const { return pictureUrl(m_settings.bannerImage); }
    QUrl logoSource() const { return pictureUrl(m_settings.logoImage); }

    // Reads the store again; changed() only when the record differs.
    Q_INVOKABLE void reload();

    // The URL of a stored picture path; empty for an empty path.
    static QUrl pictureUrl(const QString &path);

signals:
    void changed();

private:
    RestaurantSettings m_settings;
};

} // namespace velmo
