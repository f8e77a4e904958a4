#pragma once

#include "models/category.h"
#include "models/product.h"
#include "services/database/sqlite.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace velmo {

// The catalogue fields edited on this device, so that an import of the
// back-office's menu leaves them as they were edited: the local_edits table
// of the database file, one row per edited column of a product or a
// category, made by this module when missing.
//
//   local_edits(kind "product" | "category", record_id, field (a column of
//               the products or categories table, or kOptionGroupsField,
//               kAllergensField), edited_at,
//               cloud_value: what the back-office sent for that column at the
//               last import that kept the local value; NULL before one)
//
// An import keeps an edited column while the back-office sends, for it,
// what it sent at the import before (or when no import came since the
// edit); once the back-office sends another value, that newer value is
// taken and the mark goes (CloudMenuImport).
namespace local_edits {

inline constexpr const char *kProduct = "product";
inline constexpr const char *kCategory = "category";
// The fields of a product kept outside its row: its option groups and its
// allergens, marked under these names (their values compared as the
// product form's JSON texts).
inline constexpr const char *kOptionGroupsField = "option_groups";
inline constexpr const char *kAllergensField = "allergens";

struct Edit
{
    QString editedAt;
    std::optional<QString> cloudValue;
};

void createTable(sql::Connection &db);

// Marks `columns` of the record as edited at `now`: each forgets the
// back-office value seen since an earlier edit.
void note(sql::Connection &db, const char *kind, const QString &recordId,
          const QStringList &columns, const QString &now);

// The columns of a product or category that differ between what was
// stored (none: a new record, every column) and what is stored now.
QStringList changedColumns(const std::optional<Product> &before, const Product &after);
QStringList changedColumns(const std::optional<Category> &before, const Category &after);

// The marks of one record, by column (the table must exist).
QHash<QString, Edit> of(sql::Connection &db, const char *kind, const QString &recordId);

// Keeps the mark of a column, noting the back-office's value that the
// local one was kept over.
void keep(sql::Connection &db, const char *kind, const QString &recordId, const QString &column,
          const QString &cloudValue);
// Removes the marks of one column, or of the whole record when `column` is
// empty.
void drop(sql::Connection &db, const char *kind, const QString &recordId,
          const QString &column = {});

} // namespace local_edits

} // namespace velmo
