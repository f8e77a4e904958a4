#pragma once

#include <QJsonObject>

namespace velmo {

class DatabaseService;

// What one import of the back-office's menu wrote.
struct CloudMenuImportResult
{
    int categories = 0; // category rows written (new or changed)
    int products = 0;   // product rows written (new or changed)
};

// Brings the cloud back-office's menu into the local catalogue, merging it
// with what the kiosk already holds.
//
// The menu is a JSON object with two optional lists:
//   "categories": [{"id", "name", "image_url", "sort_order", "created_at"}]
//   "products":   [{"id", "name", "description", "price", "image_url",
//                   "category_id", "is_available", "created_at"}]
// For the fields it sends, the back-office wins; a field it does not send
// (absent or null) keeps the local value, and the fields it has no notion of
// (a product's barcode) are never touched.
//
// "name" and "description" come in two forms:
// - one text: it goes into the French column; the English and Arabic
//   columns take it only where they are empty (a new element, or a language
//   never filled), so translations made locally survive;
// - an object {"fr", "en", "ar"} (the demo menu's form): it fills all three,
//   a missing or empty language taking the French text.
//
// A new element needs "id" and "name", and a new product also "price" and
// "category_id"; the other fields take their defaults (no picture, sort
// order 0, no description, available, created now). Every row gets
// updated_at = now.
//
// The menu is read and checked before anything is written, then written in
// one transaction: any failing element (a wrong type, a new element without
// its required fields, a database failure) leaves the catalogue as it was
// and reaches the caller as MenuImportError or sql::DatabaseError.
class CloudMenuImport
{
public:
    explicit CloudMenuImport(DatabaseService &database);

    CloudMenuImportResult apply(const QJsonObject &menu);

private:
    DatabaseService &m_database;
};

} // namespace velmo
