#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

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
//                   "category_id", "is_available", "created_at",
//                   "optionGroups", "allergens"}]
// "optionGroups" and "allergens" have the product form's shape
// (OptionGroup::fromJson, allergensFromJson), each the whole list or
// declaration: sent, it replaces the stored one (an empty list or object
// removes them); left out or null, the stored one stays.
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
// order 0, no description, available, created now). A row that changes
// gets updated_at = now; a row the menu leaves as it is is not written.
//
// Fields edited on this device (local_edits: through the staff data's
// saveProduct, saveCategory and setProductAvailable) keep their local
// value: at the first import after the edit whatever the back-office
// sends, and later while the back-office sends what it sent then; a value
// of the back-office that changed since that import is newer than the
// edit and is taken (the mark goes). Other fields, and new elements, come
// from the back-office.
//
// The menu is read and checked before anything is written, then written in
// one transaction: any failing element (a wrong type, a new element without
// its required fields, a database failure) leaves the catalogue as it was
// and reaches the caller as MenuImportError or sql::DatabaseError.
// The last import of the back-office's menu, in the settings store: the
// back-office it came from ("cloud/menu_source", its base address), the
// answer's ETag ("cloud/menu_etag", empty when it had none), the SHA-256 of
// the answer's bytes ("cloud/menu_hash", hex) and when it was imported
// ("cloud/menu_imported_at"). It is that back-office's only: another
// address starts with none.
struct CloudMenuVersion
{
    QByteArray etag;
    QByteArray hash;
    QString importedAt;

    static CloudMenuVersion load(const QString &source);
    static void save(const QString &source, const CloudMenuVersion &version);
    // SHA-256 of the bytes, in hex.
    static QByteArray hashOf(const QByteArray &bytes);

    // Whether an answer with this ETag (empty: none) and these bytes is
    // the menu of this import.
    bool matches(const QByteArray &answerEtag, const QByteArray &answerHash) const;
};

class CloudMenuImport
{
public:
    explicit CloudMenuImport(DatabaseService &database);

    CloudMenuImportResult apply(const QJsonObject &menu);

private:
    DatabaseService &m_database;
};

} // namespace velmo
