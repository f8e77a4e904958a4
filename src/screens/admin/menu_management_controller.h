#pragma once

#include "models/menu_change.h"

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

class StaffData;
struct StaffReply;

// The menu section of the administration: the categories and products, and
// their creation, edition, deletion and availability. French texts.
//
// It works on the staff data: the kiosk's menu, the one customers see, as
// soon as the device was given a kiosk; this device's own database only on
// a device never given one (`localData`). A change is said to be saved only
// once the store confirmed it: a kiosk that refuses it gives "Erreur: " and
// its reason, a kiosk that does not answer gives kUnreachableText, and
// nothing is then stored anywhere else. The lists are read again after
// every change that worked and whenever the data's source changes (another
// kiosk address, a kiosk given).
//
// The dialogs show each product's name and description in French, English
// and Arabic, and each category's three names; a save sends only the fields
// that differ from the record the dialog was opened on, so that a price
// edit leaves every name and description as stored. An edit that changes
// nothing is not sent ("Aucune modification"). An English or Arabic name
// emptied in an edit takes the French name; a new record typed in French
// only gets the French texts in English and Arabic (the store fills them).
//
// A product form may carry the product's option groups and allergens (see
// ProductOptionsEditor): like the other fields, they are sent only when
// they differ from the record's, each as the whole list or declaration, so
// that a price edit leaves them as stored. Groups the store would refuse
// are not sent: their reason is said in French (optionGroupsProblemText).
// A group's or option's English or Arabic name left empty takes its French
// name.
//
// Rules of the forms: a product without French name or price text, or a
// category without French name, is not saved and nothing is said; a price
// that is not a plain decimal number (a comma is not a decimal separator)
// or is below 0 gives "Prix invalide"; an order text that is not a whole
// number gives 1. A picture field left empty keeps the stored picture; a
// file of this device named there is sent to the store, and the record
// carries the path the store gives it. New records are "prod_" / "cat_"
// followed by the time in milliseconds.
//
// Outcomes come through notice(message, kind), kind "success", "info" or
// "error".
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
    // Whether the menu shown is this device's own rather than a kiosk's.
    Q_PROPERTY(bool localData READ isLocalData NOTIFY localDataChanged)
    // Whether the last read of the menu did not reach the kiosk (what is
    // shown, if anything, is from an earlier read).
    Q_PROPERTY(bool unreachable READ isUnreachable NOTIFY unreachableChanged)

public:
    static const QString kUnreachableText;
    static const QString kUnreadText;
    static const QString kNoChangeText;

    // On the process-wide staff data.
    explicit MenuManagementController(QObject *parent = nullptr);
    // On `data` (tests).
    explicit MenuManagementController(StaffData *data, QObject *parent = nullptr);

    StaffData *data() const { return m_data; }
    QVariantList categories() const { return m_categories; }
    QVariantList products() const { return m_products; }
    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy > 0; }
    bool isLocalData() const;
    bool isUnreachable() const { return m_unreachable; }

    // The form's rules, alone.
    static std::optional<double> priceFromText(const QString &text);
    static int sortOrderFromText(const QString &text);
    // Why `groups` cannot be the product `productId`'s (optionGroupsProblem),
    // in French, naming the group and option by their French names or
    // places; empty when they can.
    static QString optionGroupsProblemText(const QList<OptionGroup> &groups,
                                           const QString &productId);
    // The mark of a product's card: "Menu" when one of its options stands
    // for another product, "Options" when it has groups, else empty.
    Q_INVOKABLE static QString optionsMark(const QVariantMap &product);

    // What a product form saves, or why nothing is saved. `loaded` is the
    // record the dialog was opened on (empty for a new product); `form`
    // holds "nameFr", "nameEn", "nameAr", "descriptionFr", "descriptionEn",
    // "descriptionAr", "price" (the text typed), "categoryId" and
    // "imageUrl" (the picture path once sent; empty keeps the stored one),
    // and may hold "optionGroups" and "allergens" in their record form. A
    // new product takes `newId`.
    struct ProductForm
    {
        std::optional<ProductChange> change;
        // Set when nothing is saved: empty to say nothing, else the
        // message ("Prix invalide", the groups' problem).
        QString problem;
    };
    static ProductForm productChangeOf(const QVariantMap &loaded, const QVariantMap &form,
                                       const QString &newId);
    // The same for a category: "nameFr", "nameEn", "nameAr", "sortOrder"
    // (text), "imageUrl". None when nothing is saved (no French name).
    static std::optional<CategoryChange>
    categoryChangeOf(const QVariantMap &loaded, const QVariantMap &form, const QString &newId);

    // Reads the categories, then the products; a failed read keeps the lists.
    Q_INVOKABLE void loadData();
    // Saves a product's dialog (see productChangeOf); `loaded` empty: a new
    // product.
    Q_INVOKABLE void saveProduct(const QVariantMap &loaded, const QVariantMap &form);
    Q_INVOKABLE void saveCategory(const QVariantMap &loaded, const QVariantMap &form);
    Q_INVOKABLE void setProductAvailable(const QString &id, bool available);
    Q_INVOKABLE void deleteProduct(const QString &id);
    Q_INVOKABLE void deleteCategory(const QString &id);

    // Where a record's picture is shown from on this device; empty when it
    // cannot be shown.
    Q_INVOKABLE QUrl pictureUrl(const QString &imageUrl) const;
    // The local path of a file chooser's answer.
    Q_INVOKABLE static QString localPath(const QUrl &url);

signals:
    void dataChanged();
    void loadingChanged();
    void busyChanged();
    void localDataChanged();
    void unreachableChanged();
    void notice(const QString &message, const QString &kind);
    // A read of the kiosk's menu ended: whether the kiosk answered (never
    // for this device's own data).
    void kioskRead(bool reached);

private:
    struct Picture
    {
        bool ok = true;
        QString message; // why not, when !ok
        QString path;
    };

    void setLoading(bool loading);
    void setUnreachable(bool unreachable);
    void changeBusy(int delta);
    void onSourceChanged();
    // Reports a failed reply; false when it was done.
    bool reportFailure(const StaffReply &reply);
    QString newId(const QString &prefix) const;

    QCoro::Task<> readMenu(quint64 generation);
    // `id`: a new record's.
    QCoro::Task<> writeProduct(QVariantMap loaded, QVariantMap form, QString id);
    QCoro::Task<> writeCategory(QVariantMap loaded, QVariantMap form, QString id);
    QCoro::Task<> writeFlag(QString what, QString id, bool flag);
    // The picture path a record is to carry for the text of its picture
    // field: the text itself, unless it names a file of this device other
    // than `current`, which is then sent to the store first.
    QCoro::Task<Picture> picturePath(QString text, QString current);

    QPointer<StaffData> m_data;
    QVariantList m_categories;
    QVariantList m_products;
    bool m_loading = true;
    bool m_unreachable = false;
    bool m_localData = false;
    int m_busy = 0;
    quint64 m_generation = 0;
};

} // namespace velmo
