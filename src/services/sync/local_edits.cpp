/*
 * Records which columns of a product or category were edited on the device and what the
 * back-office last sent for them. A save compares old and new records with changedColumns and
 * passes the result to note; an import reads the marks with of, then either keeps a mark with the
 * value it just overrode or drops it. All state is in the local_edits table, reached through the
 * caller's connection, and no transaction is opened here. Of these calls only note creates the
 * table itself: of, keep and drop need createTable to have run.
 */
#include "services/sync/local_edits.h"

namespace velmo::local_edits {

namespace {

const QString kCreate = QStringLiteral("CREATE TABLE IF NOT EXISTS local_edits ("
                                       "kind TEXT NOT NULL, record_id TEXT NOT NULL, "
                                       "field TEXT NOT NULL, edited_at TEXT NOT NULL, "
                                       "cloud_value TEXT, PRIMARY KEY (kind, record_id, field))");
// A second edit of a marked column updates its row instead of failing on the primary key. Setting
// cloud_value back to NULL makes the next import count as the first one since the edit.
const QString kNote =
    QStringLiteral("INSERT INTO local_edits (kind, record_id, field, edited_at, cloud_value) "
                   "VALUES (?, ?, ?, ?, NULL) ON CONFLICT (kind, record_id, field) DO UPDATE "
                   "SET edited_at = excluded.edited_at, cloud_value = NULL");
const QString kSelect = QStringLiteral(
    "SELECT field, edited_at, cloud_value FROM local_edits WHERE kind = ? AND record_id = ?");
const QString kKeep = QStringLiteral(
    "UPDATE local_edits SET cloud_value = ? WHERE kind = ? AND record_id = ? AND field = ?");
const QString kDropColumn =
    QStringLiteral("DELETE FROM local_edits WHERE kind = ? AND record_id = ? AND field = ?");
const QString kDropRecord =
    QStringLiteral("DELETE FROM local_edits WHERE kind = ? AND record_id = ?");

// A new record lists the column even when its value equals the default one, since the comparison
// alone would miss it.
template <typename T>
void compare(QStringList &columns, const char *column, const T &before, const T &after, bool isNew)
{
    if (isNew || before != after)
        columns.append(QLatin1String(column));
}

} // namespace

void createTable(sql::Connection &db)
{
    db.exec(kCreate);
}

void note(sql::Connection &db, const char *kind, const QString &recordId,
          const QStringList &columns, const QString &now)
{
    if (columns.isEmpty())
        return;
    // A database where nothing was edited yet has no table, so it is made before the first insert.
    createTable(db);
    for (const QString &column : columns) {
        sql::Statement insert = db.prepare(kNote);
        insert.bind(1, kind).bind(2, recordId).bind(3, column).bind(4, now);
        insert.run();
    }
}

QStringList changedColumns(const std::optional<Product> &before, const Product &after)
{
    const bool isNew = !before.has_value();
    // For a new record this empty product only gives compare something to read; isNew decides the
    // result.
    const Product old = before.value_or(Product());
    QStringList columns;
    compare(columns, "name_fr", old.nameFr, after.nameFr, isNew);
    compare(columns, "name_en", old.nameEn, after.nameEn, isNew);
    compare(columns, "name_ar", old.nameAr, after.nameAr, isNew);
    compare(columns, "description_fr", old.descriptionFr, after.descriptionFr, isNew);
    compare(columns, "description_en", old.descriptionEn, after.descriptionEn, isNew);
    compare(columns, "description_ar", old.descriptionAr, after.descriptionAr, isNew);
    compare(columns, "price", old.price, after.price, isNew);
    compare(columns, "image_url", old.imageUrl, after.imageUrl, isNew);
    compare(columns, "category_id", old.categoryId, after.categoryId, isNew);
    compare(columns, kOptionGroupsField, old.optionGroups, after.optionGroups, isNew);
    compare(columns, kAllergensField, old.allergens, after.allergens, isNew);
    return columns;
}

QStringList changedColumns(const std::optional<Category> &before, const Category &after)
{
    const bool isNew = !before.has_value();
    const Category old = before.value_or(Category());
    QStringList columns;
    compare(columns, "name_fr", old.nameFr, after.nameFr, isNew);
    compare(columns, "name_en", old.nameEn, after.nameEn, isNew);
    compare(columns, "name_ar", old.nameAr, after.nameAr, isNew);
    compare(columns, "image_url", old.imageUrl, after.imageUrl, isNew);
    compare(columns, "sort_order", old.sortOrder, after.sortOrder, isNew);
    return columns;
}

QHash<QString, Edit> of(sql::Connection &db, const char *kind, const QString &recordId)
{
    sql::Statement select = db.prepare(kSelect);
    select.bind(1, kind).bind(2, recordId);
    QHash<QString, Edit> edits;
    while (select.step()) {
        Edit edit;
        edit.editedAt = select.columnText(1);
        // NULL stays nullopt, no import since the edit, which differs from an empty text the
        // back-office really sent.
        if (!select.isNull(2))
            edit.cloudValue = select.columnText(2);
        edits.insert(select.columnText(0), edit);
    }
    return edits;
}

// Updates an existing mark and leaves its edited_at alone. Without a mark for the column no row
// matches and nothing is written.
void keep(sql::Connection &db, const char *kind, const QString &recordId, const QString &column,
          const QString &cloudValue)
{
    sql::Statement update = db.prepare(kKeep);
    update.bind(1, cloudValue).bind(2, kind).bind(3, recordId).bind(4, column);
    update.run();
}

void drop(sql::Connection &db, const char *kind, const QString &recordId, const QString &column)
{
    // The two statements differ in their number of placeholders, so the third bind below is made
    // only when a column is given.
    sql::Statement remove = db.prepare(column.isEmpty() ? kDropRecord : kDropColumn);
    remove.bind(1, kind).bind(2, recordId);
    if (!column.isEmpty())
        remove.bind(3, column);
    remove.run();
}

} // namespace velmo::local_edits
