#include "services/database/promotion_store.h"

#include "models/promotion.h"
#include "services/database/sql_rows.h"

namespace velmo {

using sql::execute;
using sql::nowText;
using sql::queryRow;
using sql::queryRows;

namespace {

const QString kSelectAllPromotions =
    QStringLiteral("SELECT * FROM promotions ORDER BY created_at DESC");
const QString kSelectPromotion = QStringLiteral("SELECT * FROM promotions WHERE id = ? LIMIT 1");
const QString kSelectPromotionByBarcode =
    QStringLiteral("SELECT * FROM promotions WHERE barcode = ? LIMIT 1");
const QString kSelectPromotionByCode =
    QStringLiteral("SELECT * FROM promotions WHERE code = ? AND is_active = 1 LIMIT 1");
const QString kDeletePromotion = QStringLiteral("DELETE FROM promotions WHERE id = ?");
const QString kIncrementPromotionUsage = QStringLiteral(
    "UPDATE promotions SET usage_count = usage_count + 1, updated_at = ? WHERE id = ?");
const QString kSelectPromotionValue =
    QStringLiteral("SELECT type, value FROM promotions WHERE id = ? LIMIT 1");

// The promotions table's columns, in table order: the only names that go
// into a promotion statement's text.
const QStringList &promotionColumns()
{
    static const QStringList kColumns = [] {
        QStringList columns = Promotion::columns();
        columns.insert(columns.indexOf(QStringLiteral("qr_code")) + 1, QStringLiteral("code"));
        return columns;
    }();
    return kColumns;
}

// The row map's columns in table order; an unknown key throws.
QStringList promotionColumnsOf(const QVariantMap &promotion)
{
    const QStringList &known = promotionColumns();
    for (auto it = promotion.constKeyValueBegin(); it != promotion.constKeyValueEnd(); ++it) {
        if (!known.contains(it->first)) {
            throw sql::DatabaseError(
                SQLITE_MISMATCH,
                QStringLiteral("Unknown column in a promotion row: \"%1\"").arg(it->first));
        }
    }
    QStringList columns;
    for (const QString &column : known) {
        if (promotion.contains(column))
            columns.append(column);
    }
    if (columns.isEmpty())
        throw sql::DatabaseError(SQLITE_MISMATCH, QStringLiteral("An empty promotion row"));
    return columns;
}

// ---- Promotion values ------------------------------------------------------

// Refuses a promotion row whose value its type cannot use (a percentage
// outside 0-100, a negative amount, a value that is no finite number). On
// update, the type or value the row leaves out are the stored ones; a pair
// that is already stored as it is passes, so a promotion stored before this
// rule can still be renamed or switched off (the cart gives it no
// discount).
void checkPromotionValue(sql::Connection &db, const QVariantMap &promotion, bool update)
{
    const QString typeKey = QStringLiteral("type");
    const QString valueKey = QStringLiteral("value");
    if (!promotion.contains(typeKey) && !promotion.contains(valueKey))
        return;

    std::optional<QVariantMap> stored;
    if (update) {
        stored = queryRow(db, kSelectPromotionValue, {promotion.value(QStringLiteral("id"))});
        if (!stored)
            return; // updates nothing
    }
    const QVariant type =
        promotion.contains(typeKey) ? promotion.value(typeKey) : stored->value(typeKey);
    const QVariant value =
        promotion.contains(valueKey) ? promotion.value(valueKey) : stored->value(valueKey);
    if (type.isNull() || value.isNull())
        return; // the table's NOT NULL answers that

    const std::optional<QString> problem = promotionValueError(type.toString(), value);
    if (!problem)
        return;
    if (stored && stored->value(typeKey) == type && stored->value(valueKey) == value)
        return;
    throw sql::DatabaseError(SQLITE_CONSTRAINT_CHECK, *problem);
}

} // namespace

QList<QVariantMap> PromotionStore::getAllPromotions()
{
    return queryRows(m_db, kSelectAllPromotions);
}

std::optional<QVariantMap> PromotionStore::getPromotion(const QString &id)
{
    return queryRow(m_db, kSelectPromotion, {id});
}

std::optional<QVariantMap> PromotionStore::getPromotionByBarcode(const QString &barcode)
{
    return queryRow(m_db, kSelectPromotionByBarcode, {barcode});
}

std::optional<QVariantMap> PromotionStore::getPromotionByCode(const QString &code)
{
    return queryRow(m_db, kSelectPromotionByCode, {code});
}

void PromotionStore::createPromotion(const QVariantMap &promotion)
{
    sql::Connection &db = m_db;
    const QStringList columns = promotionColumnsOf(promotion);
    checkPromotionValue(db, promotion, false);
    QStringList placeholders;
    QVariantList values;
    for (const QString &column : columns) {
        placeholders.append(QStringLiteral("?"));
        values.append(promotion.value(column));
    }
    execute(db,
            QStringLiteral("INSERT INTO promotions (%1) VALUES (%2)")
                .arg(columns.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", "))),
            values);
}

void PromotionStore::updatePromotion(const QVariantMap &promotion)
{
    sql::Connection &db = m_db;
    const QVariant id = promotion.value(QStringLiteral("id"));
    if (id.metaType().id() != QMetaType::QString)
        throw sql::DatabaseError(SQLITE_MISMATCH,
                                 QStringLiteral("A promotion row to update needs a text id"));
    const QStringList columns = promotionColumnsOf(promotion);
    checkPromotionValue(db, promotion, true);
    QStringList assignments;
    QVariantList values;
    for (const QString &column : columns) {
        assignments.append(column + QStringLiteral(" = ?"));
        values.append(promotion.value(column));
    }
    values.append(id);
    execute(db,
            QStringLiteral("UPDATE promotions SET %1 WHERE id = ?")
                .arg(assignments.join(QStringLiteral(", "))),
            values);
}

void PromotionStore::deletePromotion(const QString &id)
{
    execute(m_db, kDeletePromotion, {id});
}

void PromotionStore::incrementPromotionUsage(const QString &id)
{
    execute(m_db, kIncrementPromotionUsage, {nowText(), id});
}

} // namespace velmo
