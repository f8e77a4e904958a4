#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace velmo {

class RecordListModel;
class StaffData;
struct Category;
struct Product;

// The kitchen's sold-out switch: every product of the menu, by category,
// each marked available or sold out, as the kiosk holds them; a cook turns
// one off when the kitchen runs out and on again when it has some, and the
// kiosk stops (or starts again) offering it. Texts are French only.
//
// load() reads the categories and the products (hidden ones too). The list
// is by category (in the categories' order, then the products whose
// category is not among them under "Autres"), each category's products by
// French name.
//
// setAvailable() shows the new state at once, marked as being sent, and
// asks the data to store it; when it is stored the mark goes, otherwise the
// product is shown as it was and a red message says why ("Borne
// injoignable : ..." or "Erreur: " and the reason). One change per product
// at a time.
class KitchenStockController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The products, as records {"id", "name", "categoryId", "categoryName",
    // "firstOfCategory" (it heads its category's part of the list),
    // "available", "sending"}.
    Q_PROPERTY(velmo::RecordListModel *products READ products CONSTANT)
    // A read runs.
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)
    // The last read failed: the list shown (perhaps empty) may be out of
    // date.
    Q_PROPERTY(bool unreachable READ isUnreachable NOTIFY unreachableChanged)
    // How many products are sold out in the list.
    Q_PROPERTY(int soldOutCount READ soldOutCount NOTIFY soldOutCountChanged)

public:
    static constexpr const char *kUnreachableNotice =
        "Borne injoignable : la rupture n'a pas été enregistrée";
    static constexpr const char *kOtherCategory = "Autres";

    // On the process-wide staff data.
    explicit KitchenStockController(QObject *parent = nullptr);
    explicit KitchenStockController(StaffData *data, QObject *parent = nullptr);

    RecordListModel *products() const { return m_products; }
    bool isLoading() const { return m_loading; }
    bool isUnreachable() const { return m_unreachable; }
    int soldOutCount() const { return m_soldOutCount; }

    // The list's records, in the order shown, from what the data holds.
    static QList<QVariantMap> records(const QList<Category> &categories,
                                      const QList<Product> &products);

    // Reads the list again.
    Q_INVOKABLE void load();
    // Marks the product available (true) or sold out (false).
    Q_INVOKABLE void setAvailable(const QString &productId, bool available);

signals:
    void loadingChanged();
    void unreachableChanged();
    void soldOutCountChanged();
    // What became of a change: the message and whether it is good news.
    void notice(const QString &message, bool ok);

private:
    QCoro::Task<> read();
    QCoro::Task<> send(QString productId, bool available);
    // Changes one field of a product's record.
    void update(const QString &productId, const QString &key, const QVariant &value);
    void setRecords(const QList<QVariantMap> &records);
    void setLoading(bool loading);
    void setUnreachable(bool unreachable);

    StaffData *m_data;
    RecordListModel *m_products;
    QSet<QString> m_sending;
    bool m_loading = false;
    bool m_readAgain = false;
    bool m_unreachable = false;
    int m_soldOutCount = 0;
};

} // namespace velmo
