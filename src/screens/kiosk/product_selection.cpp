/*
 * Holds one product and the options picked for it, and works out from them what the product dialog
 * shows. load() finds the product and hands it to setProduct(), which resets the selection to the
 * defaults; toggle() and choose() then change m_chosen. Groups, prices, missing choices and the
 * cart key are not stored but computed from m_product and m_chosen at each read, so a new choice
 * only has to update the set and emit changed(). The set holds no order, and chosen() puts it back
 * into the product's order for the option_rules functions.
 */
#include "screens/kiosk/product_selection.h"

#include "models/app_state.h"
#include "platform/diagnostics.h"
#include "services/database/database_service.h"

#include <QStringList>
#include <algorithm>
#include <exception>

namespace velmo {

namespace {

// A group is a meal's step when its options stand for products.
bool isMealStep(const OptionGroup &group)
{
    // all_of() is true for an empty list, so without the first test a group with no options would
    // count as a meal step.
    return !group.options.isEmpty() &&
           std::all_of(group.options.cbegin(), group.options.cend(),
                       [](const ProductOption &option) { return option.productId.has_value(); });
}

QVariantMap names(const QString &fr, const QString &en, const QString &ar)
{
    return {{QStringLiteral("nameFr"), fr},
            {QStringLiteral("nameEn"), en},
            {QStringLiteral("nameAr"), ar}};
}

} // namespace

ProductSelection::ProductSelection(QObject *parent) : QObject(parent) {}

DatabaseService &ProductSelection::database() const
{
    return m_database ? *m_database : DatabaseService::instance();
}

QString ProductSelection::key(const QString &groupId, const QString &optionId)
{
    // The separator keeps pairs apart that plain joining would merge: "a" with "bc" and "ab" with
    // "c" would both read "abc".
    return groupId + QChar(0x1f) + optionId;
}

// Everything of the former product is dropped first, then pictures and sold-out marks are read,
// and the defaults come last because they are filtered by m_soldOut.
void ProductSelection::setProduct(const Product &product)
{
    m_product = product;
    m_chosen.clear();
    m_quantity = 1;
    m_images.clear();
    m_soldOut.clear();
    QStringList parts;
    for (const OptionGroup &group : m_product.optionGroups) {
        for (const ProductOption &option : group.options) {
            if (option.productId)
                parts.append(*option.productId);
        }
    }
    if (!parts.isEmpty()) {
        // A failed read does not stop the dialog: m_soldOut then stays empty, so every option
        // counts as available.
        try {
            m_images = database().getProductImages(parts);
            m_soldOut = database().getUnavailableProducts(parts);
        } catch (const std::exception &error) {
            qCWarning(lcDatabase) << "Pictures of the options not read:" << error.what();
        }
    }
    // A sold-out default is left for the customer to replace.
    for (const ChosenOption &option : option_rules::defaultSelection(product)) {
        // When the group has a minimum of 1 and this was its only default, it starts with a count
        // of 0 and is listed by missingGroups().
        if (!isSoldOut(option.productId))
            m_chosen.insert(key(option.groupId, option.optionId));
    }
    // Both are needed: mealSteps, allergens and the like listen to productChanged(), prices and
    // groups to changed().
    emit productChanged();
    emit changed();
}

bool ProductSelection::load(const QVariant &record)
{
    // The stored product is tried first; a missing id, a failed read or an unknown id all fall
    // back to the record itself.
    std::optional<Product> product;
    const QString id = record.toMap().value(QStringLiteral("id")).toString();
    if (!id.isEmpty()) {
        try {
            product = database().getProduct(id);
        } catch (const std::exception &error) {
            qCWarning(lcDatabase) << "Product" << id << "not read:" << error.what();
        }
    }
    if (!product)
        product = productFromValue(record);
    // Without a product an empty one is set, so nothing of the former selection remains on screen.
    setProduct(product.value_or(Product()));
    return product.has_value();
}

// The pointer leads into m_product and is valid only until setProduct() replaces it.
const OptionGroup *ProductSelection::group(const QString &groupId) const
{
    for (const OptionGroup &group : m_product.optionGroups) {
        if (group.id == groupId)
            return &group;
    }
    return nullptr;
}

int ProductSelection::groupIndex(const QString &groupId) const
{
    for (qsizetype i = 0; i < m_product.optionGroups.size(); ++i) {
        if (m_product.optionGroups.at(i).id == groupId)
            return int(i);
    }
    return -1;
}

int ProductSelection::countIn(const OptionGroup &group) const
{
    int count = 0;
    for (const ProductOption &option : group.options)
        count += m_chosen.contains(key(group.id, option.id)) ? 1 : 0;
    return count;
}

bool ProductSelection::toggle(const QString &groupId, const QString &optionId)
{
    const OptionGroup *in = group(groupId);
    if (!in || !in->option(optionId))
        return false;
    const QString picked = key(groupId, optionId);
    if (m_chosen.contains(picked)) {
        // A required single choice stays chosen until another is touched.
        if (in->maxChoices == 1 && in->minChoices >= 1)
            return false;
        m_chosen.remove(picked);
        emit changed();
        return true;
    }
    // Adding is left to choose(), which applies the sold-out and maximum rules.
    return choose(groupId, optionId);
}

bool ProductSelection::isSoldOut(const std::optional<QString> &productId) const
{
    // An option that stands for no product is never sold out.
    return productId && m_soldOut.contains(*productId);
}

bool ProductSelection::choose(const QString &groupId, const QString &optionId)
{
    const OptionGroup *in = group(groupId);
    const ProductOption *option = in ? in->option(optionId) : nullptr;
    if (!option || isSoldOut(option->productId))
        return false;
    const QString picked = key(groupId, optionId);
    // Already chosen counts as success, but nothing changed, so no signal is sent.
    if (m_chosen.contains(picked))
        return true;
    // A single choice is swapped without counting: the group is emptied, then the new option goes
    // in. A group of several is full at its maximum, so with maxChoices 3 and three chosen a
    // fourth is refused.
    if (in->maxChoices == 1) {
        for (const ProductOption &option : in->options)
            m_chosen.remove(key(groupId, option.id));
    } else if (countIn(*in) >= in->maxChoices) {
        return false;
    }
    m_chosen.insert(picked);
    emit changed();
    return true;
}

QList<ChosenOption> ProductSelection::chosen() const
{
    QList<ChosenOption> chosen;
    // Walking the product and not the set gives the same order whatever the order of the touches.
    for (const OptionGroup &group : m_product.optionGroups) {
        for (const ProductOption &option : group.options) {
            if (m_chosen.contains(key(group.id, option.id)))
                chosen.append(ChosenOption::of(group, option));
        }
    }
    return chosen;
}

QVariantMap ProductSelection::product() const
{
    return m_product.id.isEmpty() ? QVariantMap() : m_product.toJson().toVariantMap();
}

QVariantList ProductSelection::groups() const
{
    QVariantList list;
    for (const OptionGroup &group : m_product.optionGroups) {
        const int count = countIn(group);
        QVariantList options;
        for (const ProductOption &option : group.options) {
            const bool chosen = m_chosen.contains(key(group.id, option.id));
            QVariantMap entry = names(option.nameFr, option.nameEn, option.nameAr);
            entry.insert(QStringLiteral("id"), option.id);
            entry.insert(QStringLiteral("priceDelta"), option.priceDelta);
            entry.insert(QStringLiteral("productId"), option.productId.value_or(QString()));
            entry.insert(QStringLiteral("imageUrl"),
                         option.productId ? m_images.value(*option.productId) : QString());
            const bool soldOut = isSoldOut(option.productId);
            entry.insert(QStringLiteral("chosen"), chosen);
            entry.insert(QStringLiteral("soldOut"), soldOut);
            // With maxChoices 2 and two chosen, those two stay enabled so that they can be taken
            // away, while the rest are disabled. A group of one choice stays open, since a touch
            // there replaces the choice.
            entry.insert(QStringLiteral("enabled"),
                         !soldOut && (chosen || group.maxChoices == 1 || count < group.maxChoices));
            options.append(entry);
        }
        QVariantMap entry = names(group.nameFr, group.nameEn, group.nameAr);
        entry.insert(QStringLiteral("id"), group.id);
        entry.insert(QStringLiteral("minChoices"), group.minChoices);
        entry.insert(QStringLiteral("maxChoices"), group.maxChoices);
        entry.insert(QStringLiteral("isMealStep"), isMealStep(group));
        entry.insert(QStringLiteral("count"), count);
        entry.insert(QStringLiteral("complete"),
                     count >= group.minChoices && count <= group.maxChoices);
        entry.insert(QStringLiteral("options"), options);
        list.append(entry);
    }
    return list;
}

QVariantList ProductSelection::mealSteps() const
{
    QVariantList steps;
    // Indexes are returned and not groups, since they depend on the product alone and hold while
    // options change.
    for (qsizetype i = 0; i < m_product.optionGroups.size(); ++i) {
        if (isMealStep(m_product.optionGroups.at(i)))
            steps.append(int(i));
    }
    return steps;
}

QVariantList ProductSelection::otherGroups() const
{
    QVariantList others;
    for (qsizetype i = 0; i < m_product.optionGroups.size(); ++i) {
        if (!isMealStep(m_product.optionGroups.at(i)))
            others.append(int(i));
    }
    return others;
}

QVariantList ProductSelection::allergens() const
{
    QVariantList list;
    // The table sets the order, and an allergen the product does not declare is skipped.
    for (const AllergenInfo &info : allergenTable()) {
        const auto found = m_product.allergens.find(info.allergen);
        if (found == m_product.allergens.cend())
            continue;
        QVariantMap entry = names(QString::fromUtf8(info.nameFr), QString::fromUtf8(info.nameEn),
                                  QString::fromUtf8(info.nameAr));
        entry.insert(QStringLiteral("key"), QString::fromLatin1(info.key));
        entry.insert(QStringLiteral("presence"), presenceName(found->second));
        entry.insert(QStringLiteral("icon"),
                     QStringLiteral("qrc:/Velmo/assets/icons/allergen-%1.svg")
                         .arg(QString::fromLatin1(info.key)));
        list.append(entry);
    }
    return list;
}

void ProductSelection::setQuantity(int quantity)
{
    // Raised to 1 before the comparison: a 0 given while the quantity is 1 changes nothing and
    // sends no signal.
    quantity = std::max(1, quantity);
    if (quantity == m_quantity)
        return;
    m_quantity = quantity;
    emit changed();
}

double ProductSelection::unitPrice() const
{
    return option_rules::unitPrice(m_product, chosen());
}

bool ProductSelection::complete() const
{
    // The empty product is ruled out first, since with no groups it could have no problem to
    // report.
    return !m_product.id.isEmpty() && !option_rules::selectionProblem(m_product, chosen());
}

QVariantList ProductSelection::missingGroups() const
{
    QVariantList missing;
    for (const OptionGroup &group : m_product.optionGroups) {
        const int count = countIn(group);
        // A group with minChoices 0 is never listed; one with minChoices 2 and one option chosen
        // is listed with 1 missing.
        if (count >= group.minChoices)
            continue;
        QVariantMap entry = names(group.nameFr, group.nameEn, group.nameAr);
        entry.insert(QStringLiteral("id"), group.id);
        entry.insert(QStringLiteral("missing"), group.minChoices - count);
        missing.append(entry);
    }
    return missing;
}

QVariantList ProductSelection::chosenOptions() const
{
    return ChosenOption::listToJson(chosen()).toVariantList();
}

QString ProductSelection::lineKey() const
{
    return option_rules::lineKey(m_product.id, chosen());
}

QVariantMap ProductSelection::mealOffer() const
{
    if (m_product.id.isEmpty() || isMeal())
        return {};
    // A meal names its parts without their own choices: a product changed
    // from its defaults (a sauce, "Sans oignons", an extra) would lose them
    // in the meal, so it is not offered one.
    if (option_rules::lineKey(m_product.id, chosen()) !=
        option_rules::lineKey(m_product.id, option_rules::defaultSelection(m_product)))
        return {};
    QList<Product> meals;
    // The offer is optional, so a failed read is logged and gives no offer.
    try {
        meals = database().getMealsOffering(m_product.id);
    } catch (const std::exception &error) {
        qCWarning(lcDatabase) << "Meals of" << m_product.id << "not read:" << error.what();
        return {};
    }
    for (const Product &meal : meals) {
        for (const OptionGroup &group : meal.optionGroups) {
            // An option without a productId never equals the id, so plain supplements are passed
            // over.
            const auto option = std::find_if(
                group.options.cbegin(), group.options.cend(),
                [this](const ProductOption &o) { return o.productId == m_product.id; });
            if (option == group.options.cend())
                continue;
            // The meal's defaults, with this product as that group's choice.
            QList<ChosenOption> chosen;
            // Every default of the matching group is left out, so the price does not count it
            // beside this product; the other groups keep theirs.
            for (const ChosenOption &picked : option_rules::defaultSelection(meal)) {
                if (picked.groupId != group.id)
                    chosen.append(picked);
            }
            chosen.append(ChosenOption::of(group, *option));
            const double mealPrice = option_rules::unitPrice(meal, chosen);
            // The first match ends the search. Both prices are for one piece: a meal at 45 against
            // a product at 30 gives a difference of 15, whatever the quantity.
            return {{QStringLiteral("meal"), meal.toJson().toVariantMap()},
                    {QStringLiteral("groupId"), group.id},
                    {QStringLiteral("optionId"), option->id},
                    {QStringLiteral("mealPrice"), mealPrice},
                    {QStringLiteral("difference"), mealPrice - unitPrice()}};
        }
    }
    return {};
}

} // namespace velmo
