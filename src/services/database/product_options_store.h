#pragma once

#include "models/product.h"

#include <QList>
#include <QString>

namespace velmo {

namespace sql {
class Connection;
}

// The products' option groups, options and allergens on one connection
// (tables product_option_groups, product_group_options, product_allergens).
// Errors are not caught (sql::DatabaseError, RecordError).
namespace product_options_store {

// Fills the option groups and allergens of these products from the file,
// in two queries whatever their number (groups with their options, then
// allergens).
void attach(sql::Connection &db, QList<Product> &products);

// Replaces the product's stored groups, options and allergens with its
// own. Run inside the caller's transaction when there is one, else in one
// of its own.
void replace(sql::Connection &db, const Product &product);

// Removes the product's groups, options and allergens.
void remove(sql::Connection &db, const QString &productId);

} // namespace product_options_store

} // namespace velmo
