#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmo {

class DatabaseService;
class HttpClientService;

// The menu section of the administration: the categories and products, and
// their creation, edition, deletion and availability. French only.
//
// Where the menu lives: with a kiosk address (the client's kioskIp) it is
// the kiosk's, the one customers see, read and written through the kiosk's
// API; a picture chosen on this device is sent to the kiosk first and the
// record carries the path the kiosk stored it at. A change the kiosk refuses
// or does not receive is reported as an error and never as saved. Without a
// kiosk address the device's own database serves.
//
// Rules of the forms: a product without name or price text, or a category
// without name, is not saved and nothing is said; a price that is not a
// plain decimal number (a comma is not a decimal separator) or is below 0
// gives "Prix invalide"; an order text that is not a whole number gives 1.
// The one name and description typed are written into all three languages.
// An empty picture field keeps a stored record's picture. New records are
// "prod_" / "cat_" followed by the time in milliseconds.
//
// Outcomes come through notice(message, kind), kind "success" or "error";
// the lists are read again after every change that worked.
class MenuManagementController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Categories by sort order, products by French name, in their record
    // form ("id", "nameFr", "nameEn", "nameAr", "sortOrder" / "descriptionFr"
    // ..., "price", "categoryId", "isAvailable", and "imageUrl").
    Q_PROPERTY(QVariantList categories READ categories NOTIFY dataChanged)
    Q_PROPERTY(QVariantList products READ products NOTIFY dataChanged)
    // True from the start of a read until it ended, with or without success.
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)
    // True while a change is on its way.
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
    // Whether the menu shown is the kiosk's (else this device's).
    Q_PROPERTY(bool onKiosk READ isOnKiosk NOTIFY onKioskChanged)

public:
    static constexpr qint64 kMaxPictureBytes = 5 * 1024 * 1024;

    // On the process-wide database and client.
    explicit MenuManagementController(QObject *parent = nullptr);
    // On these (tests).
    MenuManagementController(DatabaseService *database, HttpClientService *client,
                             QObject *parent = nullptr);

    QVariantList categories() const { return m_categories; }
    QVariantList products() const { return m_products; }
    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy > 0; }
    bool isOnKiosk() const;

    // The form's rules, alone.
    static std::optional<double> priceFromText(const QString &text);
    static int sortOrderFromText(const QString &text);

    // Reads the categories, then the products; a failed read keeps the lists.
    Q_INVOKABLE void loadData();
    // `id` empty: a new product. `imageText` empty: no new picture.
    Q_INVOKABLE void saveProduct(const QString &id, const QString &name, const QString &description,
                                 const QString &priceText, const QString &categoryId,
                                 const QString &imageText);
    Q_INVOKABLE void saveCategory(const QString &id, const QString &name, const QString &orderText,
                                  const QString &imageText);
    Q_INVOKABLE void setProductAvailable(const QString &id, bool available);
    Q_INVOKABLE void deleteProduct(const QString &id);
    Q_INVOKABLE void deleteCategory(const QString &id);

    // Where a record's picture is shown from: the kiosk's address of it when
    // the menu is the kiosk's and the kiosk stored it; empty otherwise (the
    // path is then a file of this device).
    Q_INVOKABLE QUrl remotePicture(const QString &imageUrl) const;
    // The local path of a file chooser's answer.
    Q_INVOKABLE static QString localPath(const QUrl &url);

signals:
    void dataChanged();
    void loadingChanged();
    void busyChanged();
    void onKioskChanged();
    void notice(const QString &message, const QString &kind);

private:
    struct Outcome
    {
        bool ok = true;
        QString error;
        QString value;
    };

    DatabaseService &database() const;
    HttpClientService &client() const;
    void setLoading(bool loading);
    void changeBusy(int delta);
    void fail(const QString &error);
    QString newId(const QString &prefix) const;

    QCoro::Task<> _loadData();
    QCoro::Task<> _saveProduct(QVariantMap product, QString imageText, bool isNew);
    QCoro::Task<> _saveCategory(QVariantMap category, QString imageText, bool isNew);
    QCoro::Task<> _change(QString what, QString id, bool flag);
    // The picture path the record is to carry: none for an empty text; on
    // the kiosk, a file of this device is sent there first.
    QCoro::Task<Outcome> _picturePath(QString imageText, QString current);
    // The record of this id in `list`; empty when none.
    static QVariantMap findRecord(const QVariantList &list, const QString &id);

    DatabaseService *m_database = nullptr;
    HttpClientService *m_client = nullptr;
    QVariantList m_categories;
    QVariantList m_products;
    bool m_loading = true;
    int m_busy = 0;
    quint64 m_loadGeneration = 0;
};

} // namespace velmo
