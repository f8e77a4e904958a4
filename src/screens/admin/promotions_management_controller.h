#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace velmo {

class StaffData;
struct Promotion;
struct StaffReply;

// The promotions page of the administration (English texts): lists every
// promotion as a card and creates, edits, switches and deletes them, on the
// staff data (the kiosk's once the device was given a kiosk, else this
// device's own, which `localData` tells).
//
// Every outcome is reported by `message`: green once the store confirmed;
// a refusal in red with the store's reason; a kiosk that does not answer in
// red as "Borne injoignable : rien n'a été enregistré" (nothing was stored
// anywhere). The store draws a new promotion's codes (the five digits
// customers type, the barcode, the QR content); an edit sends only the
// form's fields, so the use count, codes, switch and creation time stay as
// stored.
//
// A promotion's dates are days: it runs from its start day's 00:00 to the
// end of its end day (23:59:59.999 local time), so a promotion whose start
// and end days are the same runs that whole day.
//
// Promotions are handed to QML as maps: id, name, description, typeName,
// value, valueText, scopeText, isValid, isActive, productId, categoryId
// (empty when none), startDate, endDate (ISO-8601 text as stored), code,
// barcode, qrCode (empty when none), usageLimit (-1 when none), usageCount,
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
    // Whether the data shown is this device's own rather than a kiosk's.
    Q_PROPERTY(bool localData READ isLocalData NOTIFY promotionsChanged)
    // Why the promotions could not be read the last time; empty after a
    // good read.
    Q_PROPERTY(QString loadError READ loadError NOTIFY promotionsChanged)
    // Busy with a write (the buttons wait).
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
    // The currency code amounts are entered in ("DZD").
    Q_PROPERTY(QString currency READ currency CONSTANT)

public:
    static const QString kUnreachableText;

    // On the process-wide staff data.
    explicit PromotionsManagementController(QObject *parent = nullptr);
    PromotionsManagementController(StaffData *data, QObject *parent = nullptr);

    StaffData *data() const { return m_data; }
    bool isLoading() const { return m_loading; }
    QVariantList promotions() const { return m_promotions; }
    QVariantList categories() const { return m_categories; }
    QVariantList products() const { return m_products; }
    bool isLocalData() const;
    QString loadError() const { return m_loadError; }
    bool isBusy() const { return m_busy > 0; }
    QString currency() const;

    // Reads promotions, categories and products again (also done whenever
    // the staff data's source changes).
    Q_INVOKABLE void load();

    // A new form's values: type "percentage", scope "universal", from
    // today's 00:00 to the end of the day 30 days later, every text empty.
    Q_INVOKABLE QVariantMap newForm() const;
    // The form of a shown promotion (value written with at least one
    // decimal, 10 → "10.0"; usage limit empty when none; its stored dates).
    Q_INVOKABLE QVariantMap editForm(const QVariantMap &promotion) const;

    // The form's messages by field ("name", "description", "value",
    // "usageLimit", "category", "product", "endDate"); empty when it can be
    // saved. Form keys: name, description, type (a type name), value and
    // usageLimit (texts as typed), scope ("universal", "category",
    // "product"), categoryId, productId, startDate, endDate (ISO-8601).
    Q_INVOKABLE QVariantMap validate(const QVariantMap &form) const;

    // Saves the form as a new promotion (empty `id`) or over promotion `id`
    // when it is valid, and returns validate()'s messages (nothing is sent
    // when there are any). The outcome comes by `message` and a reload.
    Q_INVOKABLE QVariantMap save(const QVariantMap &form, const QString &id);
    // Switches promotion `id` on or off (`isActive` is its shown state).
    Q_INVOKABLE void toggle(const QString &id, bool isActive);
    Q_INVOKABLE void remove(const QString &id);

    // The day of an ISO-8601 text as "yyyy-MM-dd" ("" when unreadable).
    Q_INVOKABLE static QString dayText(const QString &isoText);
    // Today as "yyyy-MM-dd", plus `days`.
    Q_INVOKABLE static QString today(int days = 0);
    // The first instant of day "yyyy-MM-dd" (local 00:00) as ISO-8601 text;
    // "" when the day cannot be read.
    Q_INVOKABLE static QString startOfDay(const QString &day);
    // The last instant of day "yyyy-MM-dd" (local 23:59:59.999) as ISO-8601
    // text; "" when the day cannot be read.
    Q_INVOKABLE static QString endOfDay(const QString &day);

    // The promotion a valid form describes (no id, codes or times).
    static Promotion promotionOf(const QVariantMap &form);

signals:
    void loadingChanged();
    void promotionsChanged();
    void busyChanged();
    // An outcome for the message bar: green when !error, else red.
    void message(const QString &text, bool error);
    // A read of the data ended; `reached` is false when the kiosk did not
    // answer it.
    void kioskRead(bool reached);

private:
    // Another source: what the former one showed goes, then the new one
    // is read.
    void sourceChanged();
    QCoro::Task<> loadData(quint64 generation);
    QCoro::Task<> create(QVariantMap form);
    QCoro::Task<> update(QVariantMap form, QString id);
    QCoro::Task<> toggleTask(QString id, bool active);
    QCoro::Task<> removeTask(QString id);
    // Reports a write's failure after `prefix`; false when it was done.
    bool reportFailure(const StaffReply &reply, const QString &prefix);
    void setLoading(bool loading);
    void addBusy(int delta);

    QPointer<StaffData> m_data;
    quint64 m_generation = 0;
    bool m_loading = true;
    int m_busy = 0;
    QVariantList m_promotions;
    QVariantList m_categories;
    QVariantList m_products;
    QString m_loadError;
};

} // namespace velmo
