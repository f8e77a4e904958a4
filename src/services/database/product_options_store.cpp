/*
 * Loads and stores what hangs below a product: its option groups, their options and its allergens,
 * held in three tables keyed by product id. Reading goes from a list of products to one JSON text
 * of their ids, then through two queries whose rows are gathered by product id and handed back to
 * the products. Writing deletes the product's rows and inserts the current ones, with each list
 * index stored as the position that the next read sorts by. The insert and select column lists are
 * matched to values by place, so a column added to one means changing the numbers or the bound
 * list with it.
 */
#include "services/database/product_options_store.h"

#include "models/record_error.h"
#include "services/database/sqlite.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <optional>

namespace velmo::product_options_store {

namespace {

// The products are named by a JSON list of their ids, so that one
// statement serves any number of them.
const QString kSelectGroups = QStringLiteral(
    "SELECT g.product_id, g.id, g.name_fr, g.name_en, g.name_ar, g.min_choices, g.max_choices, "
    "o.id, o.name_fr, o.name_en, o.name_ar, o.price_delta, o.is_default, o.option_product_id "
    "FROM product_option_groups AS g LEFT JOIN product_group_options AS o "
    "ON o.product_id = g.product_id AND o.group_id = g.id "
    "WHERE g.product_id IN (SELECT value FROM json_each(?)) "
    "ORDER BY g.product_id, g.position, o.position");
// No order is asked for, since the rows go into a map keyed by allergen.
const QString kSelectAllergens =
    QStringLiteral("SELECT product_id, allergen, presence FROM product_allergens "
                   "WHERE product_id IN (SELECT value FROM json_each(?))");
const QString kDeleteGroups =
    QStringLiteral("DELETE FROM product_option_groups WHERE product_id = ?");
const QString kDeleteOptions =
    QStringLiteral("DELETE FROM product_group_options WHERE product_id = ?");
const QString kDeleteAllergens =
    QStringLiteral("DELETE FROM product_allergens WHERE product_id = ?");
const QString kInsertGroup = QStringLiteral(
    "INSERT INTO product_option_groups (product_id, id, position, name_fr, name_en, name_ar, "
    "min_choices, max_choices) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
const QString kInsertOption = QStringLiteral(
    "INSERT INTO product_group_options (product_id, group_id, id, position, name_fr, name_en, "
    "name_ar, price_delta, is_default, option_product_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
const QString kInsertAllergen = QStringLiteral(
    "INSERT INTO product_allergens (product_id, allergen, presence) VALUES (?, ?, ?)");

// Ids "a" and "b" give ["a","b"], which json_each turns back into two rows; the JSON writer
// escapes quotes inside an id.
QString idList(const QList<Product> &products)
{
    QJsonArray ids;
    for (const Product &product : products)
        ids.append(product.id);
    return QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact));
}

} // namespace

void attach(sql::Connection &db, QList<Product> &products)
{
    if (products.isEmpty())
        return;
    // A product id may come twice in a list read otherwise; each gets them.
    QHash<QString, QList<qsizetype>> places;
    // Ids A, B, A give A the places 0 and 2, and B the place 1.
    for (qsizetype i = 0; i < products.size(); ++i)
        places[products.at(i).id].append(i);
    // An id repeated in this list does no harm: IN only tests membership, so its rows still come
    // once.
    const QString ids = idList(products);

    QHash<QString, QList<OptionGroup>> groups;
    sql::Statement selectGroups = db.prepare(kSelectGroups);
    selectGroups.bind(1, ids);
    while (selectGroups.step()) {
        QList<OptionGroup> &ofProduct = groups[selectGroups.columnText(0)];
        const QString groupId = selectGroups.columnText(1);
        // A row opens a new group when its id differs from the last one's, so a group's rows must
        // follow each other. The sort by g.position sees to that, as replace() gives each group of
        // a product its own position.
        if (ofProduct.isEmpty() || ofProduct.constLast().id != groupId) {
            OptionGroup group;
            group.id = groupId;
            group.nameFr = selectGroups.columnText(2);
            group.nameEn = selectGroups.columnText(3);
            group.nameAr = selectGroups.columnText(4);
            group.minChoices = selectGroups.columnInt(5);
            group.maxChoices = selectGroups.columnInt(6);
            ofProduct.append(group);
        }
        // The LEFT JOIN yields one row with NULL option columns for such a group; the group itself
        // was already added above.
        if (selectGroups.isNull(7))
            continue; // a group without options
        ProductOption option;
        option.id = selectGroups.columnText(7);
        option.nameFr = selectGroups.columnText(8);
        option.nameEn = selectGroups.columnText(9);
        option.nameAr = selectGroups.columnText(10);
        option.priceDelta = selectGroups.columnDouble(11);
        option.isDefault = selectGroups.columnInt64(12) == 1;
        // NULL leaves productId unset, which replace() writes back as no product.
        if (!selectGroups.isNull(13))
            option.productId = selectGroups.columnText(13);
        ofProduct.last().options.append(option);
    }

    QHash<QString, Allergens> allergens;
    sql::Statement selectAllergens = db.prepare(kSelectAllergens);
    selectAllergens.bind(1, ids);
    while (selectAllergens.step()) {
        const QString key = selectAllergens.columnText(1);
        const std::optional<Allergen> allergen = allergenFromKey(key);
        const std::optional<AllergenPresence> presence =
            presenceFromName(selectAllergens.columnText(2));
        // Written by a newer program: an allergen or presence this one does
        // not know is left out rather than failing the whole menu.
        if (allergen && presence)
            allergens[selectAllergens.columnText(0)].emplace(*allergen, *presence);
    }

    // An id without rows gets empty values here, so whatever the product held before is
    // overwritten, not merged.
    for (auto it = places.cbegin(); it != places.cend(); ++it) {
        const QList<OptionGroup> productGroups = groups.value(it.key());
        const Allergens productAllergens = allergens.value(it.key());
        for (const qsizetype index : it.value()) {
            products[index].optionGroups = productGroups;
            products[index].allergens = productAllergens;
        }
    }
}

// Opens no transaction: a caller that needs the three deletes to stand or fall together must hold
// one, as replace() does.
void remove(sql::Connection &db, const QString &productId)
{
    for (const QString &statement : {kDeleteOptions, kDeleteGroups, kDeleteAllergens}) {
        sql::Statement remove = db.prepare(statement);
        remove.bind(1, productId);
        remove.run();
    }
}

void replace(sql::Connection &db, const Product &product)
{
    // SQLite does not nest BEGIN, so one is started only when the connection has none open.
    std::optional<sql::Transaction> transaction;
    if (!db.inTransaction())
        transaction.emplace(db, sql::Transaction::Mode::Immediate);
    // The old rows must go first: they would collide with the new ones on the primary keys, and
    // groups dropped from the product would stay.
    remove(db, product.id);
    sql::Statement insertGroup = db.prepare(kInsertGroup);
    sql::Statement insertOption = db.prepare(kInsertOption);
    for (qsizetype g = 0; g < product.optionGroups.size(); ++g) {
        const OptionGroup &group = product.optionGroups.at(g);
        // A SQLite statement that has run takes new values only after a reset.
        insertGroup.reset();
        insertGroup.bindAll({product.id, group.id, g, group.nameFr, group.nameEn, group.nameAr,
                             group.minChoices, group.maxChoices});
        insertGroup.run();
        for (qsizetype o = 0; o < group.options.size(); ++o) {
            const ProductOption &option = group.options.at(o);
            insertOption.reset();
            insertOption.bindAll({product.id, group.id, option.id, o, option.nameFr, option.nameEn,
                                  option.nameAr, option.priceDelta, option.isDefault ? 1 : 0,
                                  option.productId ? QVariant(*option.productId) : QVariant()});
            insertOption.run();
        }
    }
    sql::Statement insertAllergen = db.prepare(kInsertAllergen);
    for (const auto &[allergen, presence] : product.allergens) {
        insertAllergen.reset();
        insertAllergen.bindAll({product.id, allergenKey(allergen), presenceName(presence)});
        insertAllergen.run();
    }
    // A caller's transaction is left open for the caller to commit.
    if (transaction)
        transaction->commit();
}

} // namespace velmo::product_options_store
