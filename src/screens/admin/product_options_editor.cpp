/*
 * Holds a working copy of a product's option groups and allergens while a dialog edits them.
 * load() fills the copy from the product's record, and the editing methods change it in place by
 * index, ignoring an index out of range. Edits that change the shape of the list end in
 * reshaped(), which announces the groups and then runs check(); edits of a single field call
 * check() alone. check() asks MenuManagementController what is wrong with the groups and stores
 * the answer as the problem text. Allergens stay outside that check and have their own signal.
 */
#include "screens/admin/product_options_editor.h"

#include "screens/admin/menu_management_controller.h"
#include "services/staff/staff_data.h"

#include <QJsonObject>
#include <QJsonValue>
#include <cmath>
#include <exception>
#include <limits>

namespace velmo {

namespace {

// Both ends must lie inside the list, otherwise nothing moves and the caller emits nothing. In a
// list of 3, from 2 with step 1 gives 3 and is refused, while from 2 with step -1 swaps the last
// two items.
template <typename Item> bool movedWithin(QList<Item> &list, int from, int step)
{
    const int to = from + step;
    if (from < 0 || from >= list.size() || to < 0 || to >= list.size() || step == 0)
        return false;
    list.move(from, to);
    return true;
}

QStringList groupIds(const QList<OptionGroup> &groups)
{
    QStringList ids;
    for (const OptionGroup &group : groups)
        ids << group.id;
    return ids;
}

QStringList optionIds(const OptionGroup &group)
{
    QStringList ids;
    for (const ProductOption &option : group.options)
        ids << option.id;
    return ids;
}

// Sets one of the three names; false for any other field.
template <typename Record> bool setName(Record &record, const QString &field, const QString &value)
{
    if (field == QLatin1String("nameFr"))
        record.nameFr = value;
    else if (field == QLatin1String("nameEn"))
        record.nameEn = value;
    else if (field == QLatin1String("nameAr"))
        record.nameAr = value;
    else
        return false;
    return true;
}

} // namespace

ProductOptionsEditor::ProductOptionsEditor(QObject *parent) : QObject(parent) {}

QVariantList ProductOptionsEditor::groups() const
{
    return OptionGroup::listToJson(m_groups).toVariantList();
}

QVariantMap ProductOptionsEditor::allergens() const
{
    return allergensToJson(m_allergens).toVariantMap();
}

QVariantList ProductOptionsEditor::allergenList()
{
    QVariantList list;
    for (const AllergenInfo &info : allergenTable())
        list << QVariantMap{{QStringLiteral("key"), QString::fromLatin1(info.key)},
                            {QStringLiteral("nameFr"), QString::fromUtf8(info.nameFr)}};
    return list;
}

// Tries the numbers from 1 upwards and so fills gaps: with "group_1" and "group_3" taken, "group"
// gives "group_2". With `bare` the plain base is tried first, so "burger" stays "burger" until it
// is taken and then becomes "burger_1". The loop ends because `taken` is finite.
QString ProductOptionsEditor::freeId(const QString &base, const QStringList &taken, bool bare)
{
    if (bare && !taken.contains(base))
        return base;
    for (int n = 1;; ++n) {
        const QString id = base + QLatin1Char('_') + QString::number(n);
        if (!taken.contains(id))
            return id;
    }
}

void ProductOptionsEditor::load(const QVariantList &groups, const QVariantMap &allergens,
                                const QString &productId)
{
    // Set before reshaped() below, because check() passes this id along with the groups.
    m_productId = productId;
    // The records as read with the product; one that cannot be read leaves
    // nothing to edit.
    try {
        m_groups = OptionGroup::listFromJson(QJsonValue::fromVariant(groups));
    } catch (const std::exception &) {
        m_groups.clear();
    }
    // Read in a try block of its own, so that unreadable groups do not cost the product its
    // allergens, nor the other way round.
    try {
        m_allergens = allergensFromJson(QJsonValue::fromVariant(allergens));
    } catch (const std::exception &) {
        m_allergens.clear();
    }
    emit allergensChanged();
    reshaped();
}

bool ProductOptionsEditor::validGroup(int group) const
{
    return group >= 0 && group < m_groups.size();
}

bool ProductOptionsEditor::validOption(int group, int option) const
{
    // validGroup() must come first: at() requires an index within the list.
    return validGroup(group) && option >= 0 && option < m_groups.at(group).options.size();
}

void ProductOptionsEditor::reshaped()
{
    // The groups are announced before the problem is worked out, so a listener to problemChanged()
    // has already been told of the new shape.
    emit groupsChanged();
    check();
}

void ProductOptionsEditor::check()
{
    const QString problem =
        MenuManagementController::optionGroupsProblemText(m_groups, m_productId);
    // Field edits run this check on each call, so the signal is kept for a text that really
    // differs.
    if (problem == m_problem)
        return;
    m_problem = problem;
    emit problemChanged();
}

void ProductOptionsEditor::addGroup()
{
    OptionGroup group;
    group.id = freeId(QStringLiteral("group"), groupIds(m_groups));
    group.minChoices = 0;
    group.maxChoices = 1;
    m_groups << group;
    reshaped();
}

void ProductOptionsEditor::removeGroup(int group)
{
    if (!validGroup(group))
        return;
    m_groups.removeAt(group);
    reshaped();
}

void ProductOptionsEditor::moveGroup(int group, int step)
{
    if (movedWithin(m_groups, group, step))
        reshaped();
}

void ProductOptionsEditor::setGroupField(int group, const QString &field, const QVariant &value)
{
    if (!validGroup(group))
        return;
    // A reference into the list, so the assignments below change the stored group itself. It holds
    // only as long as m_groups is not resized.
    OptionGroup &edited = m_groups[group];
    if (!setName(edited, field, value.toString())) {
        // toInt() gives 0 for text that is not a number. An unknown field returns before the
        // check, since nothing was changed.
        if (field == QLatin1String("minChoices"))
            edited.minChoices = value.toInt();
        else if (field == QLatin1String("maxChoices"))
            edited.maxChoices = value.toInt();
        else
            return;
    }
    // Not reshaped(): announcing the groups here would make the view rebuild the fields being
    // typed in.
    check();
}

void ProductOptionsEditor::addOption(int group)
{
    if (!validGroup(group))
        return;
    OptionGroup &edited = m_groups[group];
    ProductOption option;
    // Option ids need to be unique only within their group, so two groups may each have an
    // "option_1".
    option.id = freeId(QStringLiteral("option"), optionIds(edited));
    edited.options << option;
    reshaped();
}

void ProductOptionsEditor::removeOption(int group, int option)
{
    if (!validOption(group, option))
        return;
    m_groups[group].options.removeAt(option);
    reshaped();
}

void ProductOptionsEditor::moveOption(int group, int option, int step)
{
    if (validGroup(group) && movedWithin(m_groups[group].options, option, step))
        reshaped();
}

void ProductOptionsEditor::setOptionField(int group, int option, const QString &field,
                                          const QVariant &value)
{
    if (!validOption(group, option))
        return;
    ProductOption &edited = m_groups[group].options[option];
    if (field == QLatin1String("priceDelta")) {
        const QString text = value.toString();
        // No amount means that the text could not be read as a price. Blank text is handled apart
        // below and counts as 0, so clearing the field is not an error.
        const std::optional<double> amount = MenuManagementController::priceFromText(text);
        // Not a number: kept so that the check refuses it.
        edited.priceDelta = text.trimmed().isEmpty()
                                ? 0.0
                                : amount.value_or(std::numeric_limits<double>::quiet_NaN());
    } else if (field == QLatin1String("isDefault")) {
        edited.isDefault = value.toBool();
    } else if (field == QLatin1String("productId")) {
        const QString id = value.toString();
        // An empty id is stored as no product at all, so that later code has one way to test for a
        // link.
        edited.productId = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    } else if (!setName(edited, field, value.toString())) {
        return;
    }
    check();
}

void ProductOptionsEditor::addMealGroups(const QVariantMap &burger)
{
    // Ids are chosen against the groups present at the time of the call. A first use gives
    // "burger", "side" and "drink"; a second on the same product gives "burger_1", "side_1" and
    // "drink_1".
    const auto mealGroup = [this](const QString &base, const QString &fr, const QString &en,
                                  const QString &ar) {
        OptionGroup group;
        group.id = freeId(base, groupIds(m_groups), true);
        group.nameFr = fr;
        group.nameEn = en;
        group.nameAr = ar;
        group.minChoices = 1;
        group.maxChoices = 1;
        return group;
    };
    OptionGroup burgers = mealGroup(QStringLiteral("burger"), QStringLiteral("Burger"),
                                    QStringLiteral("Burger"), QStringLiteral("برغر"));
    const QString burgerId = burger.value(QStringLiteral("id")).toString();
    // Without a product id the burger group is still added, but with no option.
    if (!burgerId.isEmpty()) {
        ProductOption option;
        option.id = freeId(QStringLiteral("option"), {});
        option.nameFr = burger.value(QStringLiteral("nameFr")).toString();
        option.nameEn = burger.value(QStringLiteral("nameEn")).toString();
        option.nameAr = burger.value(QStringLiteral("nameAr")).toString();
        option.isDefault = true;
        option.productId = burgerId;
        burgers.options << option;
    }
    m_groups << burgers;
    m_groups << mealGroup(QStringLiteral("side"), QStringLiteral("Accompagnement"),
                          QStringLiteral("Side"), QStringLiteral("طبق جانبي"));
    m_groups << mealGroup(QStringLiteral("drink"), QStringLiteral("Boisson"),
                          QStringLiteral("Drink"), QStringLiteral("مشروب"));
    // Called once after all three groups are in, so the view is told once and the check sees the
    // complete meal.
    reshaped();
}

void ProductOptionsEditor::setAllergen(const QString &key, const QString &presence)
{
    const std::optional<Allergen> allergen = allergenFromKey(key);
    if (!allergen)
        return;
    const std::optional<AllergenPresence> declared = presenceFromName(presence);
    // The copy allows a comparison afterwards: declaring the same presence again, or erasing an
    // allergen that was not declared, emits nothing.
    const Allergens before = m_allergens;
    if (declared)
        m_allergens[*allergen] = *declared;
    else
        m_allergens.erase(*allergen);
    if (m_allergens != before)
        emit allergensChanged();
}

} // namespace velmo
