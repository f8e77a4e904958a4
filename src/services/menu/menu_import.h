#pragma once

#include <QDir>
#include <QJsonObject>
#include <QString>
#include <stdexcept>

namespace velmo {

class DatabaseService;

// A menu that cannot be imported: a file that cannot be read or is not a
// JSON object, a list that is not a list, or an element with a missing or
// mistyped field. Database failures come as sql::DatabaseError instead.
class MenuImportError : public std::runtime_error
{
public:
    explicit MenuImportError(const QString &message) : std::runtime_error(message.toStdString()) {}

    QString message() const { return QString::fromStdString(what()); }
};

// What one import did.
struct MenuImportResult
{
    // False when the import was asked for an empty catalogue only and found
    // categories: nothing was written.
    bool imported = false;
    int categories = 0;         // category rows written
    int products = 0;           // product rows written
    int existingCategories = 0; // categories stored before the import
};

// Brings a menu into the local catalogue: the menu answer of the cloud
// back-office, or a menu file of the same shape (the demo menu).
//
// A menu is a JSON object with two optional lists:
//   "categories": [{"id", "name", "image_url", "sort_order", "created_at"}]
//   "products":   [{"id", "name", "description", "price", "image_url",
//                   "category_id", "is_available", "created_at",
//                   "optionGroups", "allergens"}]
// "name" and "description" are either one text, stored in the French,
// English and Arabic columns alike, or an object {"fr", "en", "ar"} where a
// missing or empty language takes the French text. Required: "id" and
// "name" everywhere, and "price" (a number) and "category_id" for products.
// Optional: "image_url" (empty), "sort_order" (0), "description" (empty),
// "is_available" (a boolean; true), "created_at" (ISO-8601; now),
// "optionGroups" and "allergens" in the product form's shape
// (OptionGroup::fromJson, allergensFromJson; none), the groups checked by
// optionGroupsProblem. A field of the wrong type is an error, never a
// default.
//
// The whole menu is checked before anything is written, then written in one
// transaction: each element replaces the stored row with its id (a
// product's option groups and allergens too), with updated_at = now (Clock::instance(), taken
// once). Any failure leaves the catalogue as it was and reaches the caller.
class MenuImport
{
public:
    enum class Mode {
        Always,
        IfCatalogueEmpty, // only when no category is stored
    };

    // On DatabaseService::instance().
    MenuImport();
    explicit MenuImport(DatabaseService &database);

    // Writes a menu object. Throws MenuImportError, sql::DatabaseError.
    MenuImportResult updateLocalMenu(const QJsonObject &menu, Mode mode = Mode::Always);

    // Reads a menu file (readMenuFile) and writes it (updateLocalMenu).
    MenuImportResult importFile(const QString &filePath, Mode mode = Mode::Always);

    // The menu object of a JSON file, with every relative "image_url"
    // resolved against the file's folder (resolveImagePath). Throws
    // MenuImportError when the file cannot be read or holds no JSON object.
    static QJsonObject readMenuFile(const QString &filePath);

    // An absolute path for a picture named in a menu file: a relative path is
    // taken from `folder`; an absolute path, an empty text and a web address
    // ("scheme:", as in "https://...") stay as they are.
    static QString resolveImagePath(const QString &imageUrl, const QDir &folder);

private:
    DatabaseService &m_database;
};

} // namespace velmo
