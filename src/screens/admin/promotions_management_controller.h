#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace velmo {

class DatabaseService;
class HttpClientService;

// The promotions page of the administration (English texts): lists every
// promotion as a card and creates, edits, switches and deletes them.
//
// With a kiosk address the promotions, categories and products are the
// kiosk's, read and written through its API; a change the kiosk refuses or
// does not receive is reported as an error, never as saved. Without one the
// device's own database serves. Every outcome is reported by `message`.
// An edit never writes a use count: the store keeps its own (on the kiosk
// as locally), and the codes, switch and creation time stay as stored.
//
// Promotions are handed to QML as maps: id, name, description, typeName,
// value, valueText, scopeText, isValid, isActive, productId, categoryId
// (empty when none), startDate, endDate (ISO-8601 text as stored), barcode,
// qrCode (empty when none), usageLimit (-1 when none), usageCount,
// usageText ("3/100" or "3"), statusText ("Active"/"Inactive") and
// readable: false for a stored row that cannot be read as a promotion (its
// dates, say), which is shown as invalid and can only be deleted.
class PromotionsManagementController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)
    Q_PROPERTY(QVariantList promotions READ promotions NOTIFY promotionsChanged)
    // {id, name} of the categories and products, for the form's choices.
    Q_PROPERTY(QVariantList categories READ categories NOTIFY promotionsChanged)
    Q_PROPERTY(QVariantList products READ products NOTIFY promotionsChanged)
    Q_PROPERTY(bool fromKiosk READ isFromKiosk NOTIFY promotionsChanged)
    // Busy with a write (the buttons wait).
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
    // The currency code amounts are entered in ("DZD").
    Q_PROPERTY(QString currency READ currency CONSTANT)

public:
    explicit PromotionsManagementController(QObject *parent = nullptr);
    PromotionsManagementController(DatabaseService *database, HttpClientService *client,
                                   QObject *parent = nullptr);

    bool isLoading() const { return m_loading; }
    QVariantList promotions() const { return m_promotions; }
    QVariantList categories() const { return m_categories; }
    QVariantList products() const { return m_products; }
    bool isFromKiosk() const { return m_fromKiosk; }
    bool isBusy() const { return m_busy > 0; }
    QString currency() const;

    // Reads promotions, categories and products again.
    Q_INVOKABLE void load();

    // A new form's values: type "percentage", scope "universal", start now,
    // end 30 days later, every text empty.
    Q_INVOKABLE QVariantMap newForm() const;
    // The form of a shown promotion (value written with at least one
    // decimal, 10 → "10.0"; usage limit empty when none).
    Q_INVOKABLE QVariantMap editForm(const QVariantMap &promotion) const;

    // The form's messages by field ("name", "description", "value",
    // "usageLimit", "category", "product", "endDate"); empty when it can be
    // saved. Form keys: name, description, type (a type name), value and
    // usageLimit (texts as typed), scope ("universal", "category",
    // "product"), categoryId, productId, startDate, endDate (ISO-8601).
    Q_INVOKABLE QVariantMap validate(const QVariantMap &form) const;

    // Saves the form as a new promotion (empty `id`) or over promotion `id`
    // when it is valid, and returns validate()'s messages. The outcome
    // comes by `message` and a reload.
    Q_INVOKABLE QVariantMap save(const QVariantMap &form, const QString &id);
    // Switches promotion `id` on or off (`isActive` is its shown state).
    Q_INVOKABLE void toggle(const QString &id, bool isActive);
    Q_INVOKABLE void remove(const QString &id);

    // The day of an ISO-8601 text as "yyyy-MM-dd" ("" when unreadable).
    Q_INVOKABLE static QString dayText(const QString &isoText);
    // Today as "yyyy-MM-dd", plus `days`.
    Q_INVOKABLE static QString today(int days = 0);
    // Local midnight of day "yyyy-MM-dd" as ISO-8601 text.
    Q_INVOKABLE static QString midnight(const QString &day);

signals:
    void loadingChanged();
    void promotionsChanged();
    void busyChanged();
    // An outcome for the message bar: green when !error, else red.
    void message(const QString &text, bool error);

private:
    QCoro::Task<> loadKiosk(quint64 generation);
    void loadLocal();
    QCoro::Task<> saveKiosk(QVariantMap form, QString id);
    void saveLocal(const QVariantMap &form, const QString &id);
    QCoro::Task<> toggleKiosk(QString id, bool isActive);
    QCoro::Task<> removeKiosk(QString id);
    void acceptRows(const QList<QVariantMap> &rows);
    void setLoading(bool loading);
    void addBusy(int delta);

    DatabaseService *m_database;
    HttpClientService *m_client;
    quint64 m_generation = 0;
    bool m_loading = true;
    bool m_fromKiosk = false;
    int m_busy = 0;
    QVariantList m_promotions;
    QVariantList m_categories;
    QVariantList m_products;
};

} // namespace velmo
