/*
 * Lists the menu's products by category for the kitchen and lets a cook mark one sold out or
 * available again. A read fetches categories, then products, and builds the rows; a change shows
 * on its row at once, is sent, and is put back when it fails. Both are coroutines that can
 * interleave at their awaits, so the set of product ids being sent ties them together: it blocks a
 * second change to the same product and keeps a read from overwriting the value asked for. Row
 * changes go through setRecords(), which keeps the sold-out count in step.
 */
#include "screens/kitchen/kitchen_stock_controller.h"

#include "models/category.h"
#include "models/product.h"
#include "screens/kiosk/record_list_model.h"
#include "services/staff/staff_data.h"
#include "services/staff/staff_data_service.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <QPointer>
#include <algorithm>

namespace velmo {

KitchenStockController::KitchenStockController(QObject *parent)
    : KitchenStockController(&StaffDataService::instance(), parent)
{
}

KitchenStockController::KitchenStockController(StaffData *data, QObject *parent)
    : QObject(parent), m_data(data), m_products(new RecordListModel(this))
{
}

QList<QVariantMap> KitchenStockController::records(const QList<Category> &categories,
                                                   const QList<Product> &products)
{
    QHash<QString, qsizetype> place;
    for (qsizetype i = 0; i < categories.size(); ++i)
        place.insert(categories.at(i).id, i);
    QList<const Product *> sorted;
    sorted.reserve(products.size());
    for (const Product &product : products)
        sorted.append(&product);
    // One past the last position, for products whose category is not in the list: with 3
    // categories the known places are 0 to 2 and the others get 3, so they sort last as one group.
    const qsizetype other = categories.size();
    const auto placeOf = [&](const Product *p) { return place.value(p->categoryId, other); };
    // French order whatever the system's locale: "Éclair" before "Menu".
    QCollator collator(QLocale(QLocale::French, QLocale::France));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Stable, so products of one category whose names compare equal, such as those differing only
    // in case, keep the order the data gave.
    std::stable_sort(sorted.begin(), sorted.end(), [&](const Product *a, const Product *b) {
        if (placeOf(a) != placeOf(b))
            return placeOf(a) < placeOf(b);
        return collator.compare(a->nameFr, b->nameFr) < 0;
    });

    QList<QVariantMap> records;
    records.reserve(sorted.size());
    // -1 is no valid place, so the first row opens a group even at place 0; places 0, 0, 2 give
    // true, false, true.
    qsizetype previous = -1;
    for (const Product *product : std::as_const(sorted)) {
        const qsizetype at = placeOf(product);
        const bool first = at != previous;
        previous = at;
        records.append({
            {QStringLiteral("id"), product->id},
            {QStringLiteral("name"), product->nameFr},
            {QStringLiteral("categoryId"), at < other ? product->categoryId : QString()},
            {QStringLiteral("categoryName"),
             at < other ? categories.at(at).nameFr : QString::fromUtf8(kOtherCategory)},
            {QStringLiteral("firstOfCategory"), first},
            {QStringLiteral("available"), product->isAvailable},
            {QStringLiteral("sending"), false},
        });
    }
    return records;
}

void KitchenStockController::load()
{
    read();
}

QCoro::Task<> KitchenStockController::read()
{
    // One read at a time; one asked for meanwhile runs right after.
    if (m_loading) {
        m_readAgain = true;
        co_return;
    }
    setLoading(true);
    // The controller can be destroyed while a reply is awaited; the guard is then null and no
    // member may be touched after the co_await.
    QPointer<KitchenStockController> guard(this);
    StaffData *data = m_data;
    do {
        m_readAgain = false;
        const StaffResult<QList<Category>> categories = co_await data->categories();
        if (!guard)
            co_return;
        if (!categories.ok()) {
            setUnreachable(true);
            // Goes to the loop's condition, not to its start: a failed read is tried again only
            // when another was asked for meanwhile. The rows already shown stay.
            continue;
        }
        const StaffResult<QList<Product>> products = co_await data->products();
        if (!guard)
            co_return;
        if (!products.ok()) {
            setUnreachable(true);
            continue;
        }
        setUnreachable(false);
        QList<QVariantMap> list = records(categories.value, products.value);
        // A change on its way keeps showing what it asks for.
        for (QVariantMap &record : list) {
            const QString id = record.value(QStringLiteral("id")).toString();
            if (!m_sending.contains(id))
                continue;
            const QVariantMap shown = m_products->get(m_products->indexOf(id));
            record.insert(QStringLiteral("available"), shown.value(QStringLiteral("available")));
            record.insert(QStringLiteral("sending"), true);
        }
        setRecords(list);
    } while (m_readAgain);
    setLoading(false);
}

void KitchenStockController::setAvailable(const QString &productId, bool available)
{
    const int row = m_products->indexOf(productId);
    // A product already being sent ignores further taps until its reply arrives, so two requests
    // for it never overlap.
    if (row < 0 || m_sending.contains(productId))
        return;
    // Only a real change goes out, which lets send() restore the earlier value as `!available`.
    if (m_products->get(row).value(QStringLiteral("available")).toBool() == available)
        return;
    send(productId, available);
}

QCoro::Task<> KitchenStockController::send(QString productId, bool available)
{
    // Marked before the first co_await, so a tap or a read that comes while the reply is awaited
    // finds it.
    m_sending.insert(productId);
    update(productId, QStringLiteral("available"), available);
    update(productId, QStringLiteral("sending"), true);
    QPointer<KitchenStockController> guard(this);
    StaffData *data = m_data;
    const StaffReply reply = co_await data->setProductAvailable(productId, available);
    if (!guard)
        co_return;
    m_sending.remove(productId);
    update(productId, QStringLiteral("sending"), false);
    const QString name =
        m_products->get(m_products->indexOf(productId)).value(QStringLiteral("name")).toString();
    if (reply.ok()) {
        emit notice(available ? name + QStringLiteral(" de nouveau disponible")
                              : name + QStringLiteral(" en rupture"),
                    true);
        co_return;
    }
    // Shown as it still is on the kiosk.
    update(productId, QStringLiteral("available"), !available);
    emit notice(reply.isUnreachable() ? QString::fromUtf8(kUnreachableNotice)
                                      : QStringLiteral("Erreur: ") + reply.reason,
                false);
}

void KitchenStockController::update(const QString &productId, const QString &key,
                                    const QVariant &value)
{
    const int row = m_products->indexOf(productId);
    // A read may have removed the product while its change was being sent; there is then no row to
    // update.
    if (row < 0)
        return;
    QList<QVariantMap> list = m_products->records();
    list[row].insert(key, value);
    setRecords(list);
}

void KitchenStockController::setRecords(const QList<QVariantMap> &records)
{
    m_products->setRecords(records);
    // Counted from the rows as shown, so a change still being sent already counts.
    const int soldOut =
        int(std::count_if(records.cbegin(), records.cend(), [](const QVariantMap &r) {
            return !r.value(QStringLiteral("available")).toBool();
        }));
    if (soldOut != m_soldOutCount) {
        m_soldOutCount = soldOut;
        emit soldOutCountChanged();
    }
}

void KitchenStockController::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

void KitchenStockController::setUnreachable(bool unreachable)
{
    if (unreachable == m_unreachable)
        return;
    m_unreachable = unreachable;
    emit unreachableChanged();
}

} // namespace velmo
