/*
 * Reads and writes a product's option groups, its allergens and the options chosen on an order
 * line, and holds the rules for choosing and pricing. Reading JSON checks form only;
 * optionGroupsProblem judges whether the groups make sense. A selection starts from
 * defaultSelection, or from id pairs that resolve() looks up in the menu; selectionProblem then
 * checks it against the product, and unitPrice adds its supplements. Malformed JSON throws
 * RecordError, while the two problem functions return the first problem as text, or nothing when
 * there is none.
 */
#include "models/product_options.h"

#include "models/order.h"
#include "models/product.h"
#include "models/record_error.h"
#include "models/record_fields.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace velmo {

namespace {

using namespace fields;

// These keys are shared by the writers and readers below, so a changed key changes the JSON of
// menu options and of chosen options together.
const QString kId = QStringLiteral("id");
const QString kNameFr = QStringLiteral("nameFr");
const QString kNameEn = QStringLiteral("nameEn");
const QString kNameAr = QStringLiteral("nameAr");
const QString kPriceDelta = QStringLiteral("priceDelta");
const QString kProductId = QStringLiteral("productId");

// Writes an explicit null instead of leaving the key out, so the object has the same keys with or
// without a text.
QJsonValue optionalJson(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// The French name, and the English and Arabic ones, which take the French
// one when left out.
void readNames(const QJsonObject &json, QString &fr, QString &en, QString &ar)
{
    // Only an absent key takes the French name; one that is present is read under the same rules
    // as the French name. The French name is read first because the others may copy it.
    fr = jsonText(json, kNameFr);
    en = json.contains(kNameEn) ? jsonText(json, kNameEn) : fr;
    ar = json.contains(kNameAr) ? jsonText(json, kNameAr) : fr;
}

// A missing key arrives as an undefined value, which is not an array, so it throws too; callers
// for whom a list is optional must test for that first.
QJsonArray arrayOf(const QJsonValue &value, const char *what)
{
    if (!value.isArray())
        throw RecordError(QStringLiteral("Expected a list of %1").arg(QLatin1String(what)));
    return value.toArray();
}

QJsonObject objectIn(const QJsonValue &value, const char *what)
{
    if (!value.isObject())
        throw RecordError(QStringLiteral("Expected an object in the %1").arg(QLatin1String(what)));
    return value.toObject();
}

// A list of records in their JSON forms, and back.
template <typename Record> QJsonArray jsonList(const QList<Record> &records)
{
    QJsonArray list;
    for (const Record &record : records)
        list.append(record.toJson());
    return list;
}

// The first entry that is not an object, or that its fromJson refuses, throws: the caller gets the
// whole list or none of it.
template <typename Record> QList<Record> recordList(const QJsonValue &value, const char *what)
{
    QList<Record> records;
    for (const QJsonValue &element : arrayOf(value, what))
        records.append(Record::fromJson(objectIn(element, what)));
    return records;
}

// Both ends are allowed. A supplement is never negative, so an option cannot lower a price; the
// upper limit is the one orders apply to their amounts.
bool isSupplement(double amount)
{
    return std::isfinite(amount) && amount >= 0.0 && amount <= Order::kMaxAmount;
}

// The rows must follow the order of the Allergen enum, because allergenInfo uses the enum value as
// the index. The second column is the key used in JSON: changing one makes allergens already
// written under it unreadable.
constexpr std::array<AllergenInfo, 14> kAllergens = {{
    {Allergen::gluten, "gluten", "Gluten", "Gluten", "غلوتين"},
    {Allergen::crustaceans, "crustaceans", "Crustacés", "Crustaceans", "قشريات"},
    {Allergen::eggs, "eggs", "Œufs", "Eggs", "بيض"},
    {Allergen::fish, "fish", "Poisson", "Fish", "سمك"},
    {Allergen::peanuts, "peanuts", "Arachides", "Peanuts", "فول سوداني"},
    {Allergen::soy, "soy", "Soja", "Soy", "صويا"},
    {Allergen::milk, "milk", "Lait", "Milk", "حليب"},
    {Allergen::nuts, "nuts", "Fruits à coque", "Tree nuts", "مكسرات"},
    {Allergen::celery, "celery", "Céleri", "Celery", "كرفس"},
    {Allergen::mustard, "mustard", "Moutarde", "Mustard", "خردل"},
    {Allergen::sesame, "sesame", "Sésame", "Sesame", "سمسم"},
    {Allergen::sulphites, "sulphites", "Sulfites", "Sulphites", "كبريتات"},
    {Allergen::lupin, "lupin", "Lupin", "Lupin", "ترمس"},
    {Allergen::molluscs, "molluscs", "Mollusques", "Molluscs", "رخويات"},
}};

} // namespace

// ---- ProductOption -----------------------------------------------------------

QJsonObject ProductOption::toJson() const
{
    // isDefault belongs to the menu only; ChosenOption does not carry it.
    return {{kId, id},
            {kNameFr, nameFr},
            {kNameEn, nameEn},
            {kNameAr, nameAr},
            {kPriceDelta, priceDelta},
            {QStringLiteral("isDefault"), isDefault},
            {kProductId, optionalJson(productId)}};
}

ProductOption ProductOption::fromJson(const QJsonObject &json)
{
    ProductOption option;
    option.id = jsonText(json, kId);
    readNames(json, option.nameFr, option.nameEn, option.nameAr);
    // "priceDelta" and "isDefault" may be left out and then keep the type's defaults, but when
    // present they must have the right type.
    if (json.contains(kPriceDelta))
        option.priceDelta = jsonDouble(json, kPriceDelta);
    const QString isDefault = QStringLiteral("isDefault");
    if (json.contains(isDefault))
        option.isDefault = jsonBool(json, isDefault);
    option.productId = jsonOptionalText(json, kProductId);
    return option;
}

// ---- OptionGroup -------------------------------------------------------------

const ProductOption *OptionGroup::option(const QString &optionId) const
{
    // The pointer leads into this group's own list: it is valid only while the group lives and its
    // options are unchanged. With a repeated id the first option wins, though optionGroupsProblem
    // refuses such groups.
    for (const ProductOption &option : options) {
        if (option.id == optionId)
            return &option;
    }
    return nullptr;
}

QJsonObject OptionGroup::toJson() const
{
    return {{kId, id},
            {kNameFr, nameFr},
            {kNameEn, nameEn},
            {kNameAr, nameAr},
            {QStringLiteral("minChoices"), minChoices},
            {QStringLiteral("maxChoices"), maxChoices},
            {QStringLiteral("options"), jsonList(options)}};
}

OptionGroup OptionGroup::fromJson(const QJsonObject &json)
{
    OptionGroup group;
    group.id = jsonText(json, kId);
    readNames(json, group.nameFr, group.nameEn, group.nameAr);
    // The limits are read as they come; a min above the max passes here and is caught only by
    // optionGroupsProblem.
    group.minChoices = jsonInt(json, QStringLiteral("minChoices"));
    group.maxChoices = jsonInt(json, QStringLiteral("maxChoices"));
    group.options = recordList<ProductOption>(json.value(QStringLiteral("options")), "options");
    return group;
}

QJsonArray OptionGroup::listToJson(const QList<OptionGroup> &groups)
{
    return jsonList(groups);
}

QList<OptionGroup> OptionGroup::listFromJson(const QJsonValue &value)
{
    return recordList<OptionGroup>(value, "option groups");
}

// Checks groups in list order and stops at the first problem. The product's id is needed only to
// refuse an option that points back to the product itself.
std::optional<QString> optionGroupsProblem(const QList<OptionGroup> &groups,
                                           const QString &productId)
{
    QSet<QString> groupIds;
    for (const OptionGroup &group : groups) {
        const QString where = QStringLiteral("Option group \"%1\"").arg(group.id);
        if (group.id.trimmed().isEmpty())
            return QStringLiteral("An option group needs an id");
        if (groupIds.contains(group.id))
            return where + QStringLiteral(" is there twice");
        groupIds.insert(group.id);
        if (group.nameFr.trimmed().isEmpty())
            return where + QStringLiteral(" needs a French name");
        // 0 to 1 is an optional single choice and 1 to 1 a required one; 2 to 1 and 0 to 0 are
        // refused.
        if (group.minChoices < 0 || group.maxChoices < 1 || group.minChoices > group.maxChoices)
            return where + QStringLiteral(": the choices must be 0 <= min <= max, max at least 1");
        // An option can be chosen only once, so a min of 3 with 2 options could never be met. A
        // max above the number of options is harmless and passes.
        if (group.minChoices > group.options.size())
            return where +
                   QStringLiteral(": min is more than its %1 options").arg(group.options.size());
        // Created anew for each group: an option id must be unique within its group but may return
        // in another one.
        QSet<QString> optionIds;
        int defaults = 0;
        for (const ProductOption &option : group.options) {
            const QString at = where + QStringLiteral(", option \"%1\"").arg(option.id);
            if (option.id.trimmed().isEmpty())
                return where + QStringLiteral(": an option needs an id");
            if (optionIds.contains(option.id))
                return at + QStringLiteral(" is there twice");
            optionIds.insert(option.id);
            if (option.nameFr.trimmed().isEmpty())
                return at + QStringLiteral(" needs a French name");
            if (!isSupplement(option.priceDelta))
                return at + QStringLiteral(": the supplement must be a number from 0 to %1")
                                .arg(qint64(Order::kMaxAmount));
            if (option.productId && *option.productId == productId)
                return at + QStringLiteral(" cannot be the product itself");
            defaults += option.isDefault ? 1 : 0;
        }
        // With a max of 1 and two defaults, defaultSelection would produce a choice that
        // selectionProblem refuses. Fewer defaults than the min are allowed: the customer then has
        // to choose the rest.
        if (defaults > group.maxChoices)
            return where + QStringLiteral(": more defaults than its max");
    }
    return std::nullopt;
}

// ---- Allergens ---------------------------------------------------------------

const std::array<AllergenInfo, 14> &allergenTable()
{
    return kAllergens;
}

const AllergenInfo &allergenInfo(Allergen allergen)
{
    // at() checks the index, so a value outside the enum throws std::out_of_range instead of
    // reading past the table.
    return kAllergens.at(size_t(allergen));
}

QString allergenKey(Allergen allergen)
{
    return QString::fromLatin1(allergenInfo(allergen).key);
}

std::optional<Allergen> allergenFromKey(const QString &key)
{
    // The match is exact, capitals included: "Milk" is not the key "milk".
    for (const AllergenInfo &info : kAllergens) {
        if (key == QLatin1String(info.key))
            return info.allergen;
    }
    return std::nullopt;
}

QString presenceName(AllergenPresence presence)
{
    return presence == AllergenPresence::contains ? QStringLiteral("contains")
                                                  : QStringLiteral("mayContain");
}

std::optional<AllergenPresence> presenceFromName(const QString &name)
{
    if (name == QLatin1String("contains"))
        return AllergenPresence::contains;
    if (name == QLatin1String("mayContain"))
        return AllergenPresence::mayContain;
    return std::nullopt;
}

QJsonObject allergensToJson(const Allergens &allergens)
{
    QJsonObject json;
    for (const auto &[allergen, presence] : allergens)
        json.insert(allergenKey(allergen), presenceName(presence));
    return json;
}

Allergens allergensFromJson(const QJsonValue &value)
{
    if (!value.isObject())
        throw RecordError(QStringLiteral("Expected an object for \"allergens\""));
    const QJsonObject json = value.toObject();
    Allergens allergens;
    // An unknown key or presence refuses the whole object. Skipping it would show the product
    // without an allergen that its sender had declared.
    for (auto it = json.constBegin(); it != json.constEnd(); ++it) {
        const std::optional<Allergen> allergen = allergenFromKey(it.key());
        if (!allergen)
            throw RecordError(QStringLiteral("Unknown allergen \"%1\"").arg(it.key()));
        // A value that is not text is passed on as an empty string, which names no presence, so it
        // ends in the same error as a wrong word.
        const std::optional<AllergenPresence> presence =
            presenceFromName(it.value().isString() ? it.value().toString() : QString());
        if (!presence) {
            throw RecordError(QStringLiteral("Allergen \"%1\": expected \"contains\" or "
                                             "\"mayContain\"")
                                  .arg(it.key()));
        }
        allergens.emplace(*allergen, *presence);
    }
    return allergens;
}

// ---- ChosenOption ------------------------------------------------------------

ChosenOption ChosenOption::of(const OptionGroup &group, const ProductOption &option)
{
    // Copies the names and supplement, so the order line keeps what was chosen even if the menu
    // changes later. The values are positional and must follow the order of ChosenOption's fields.
    return {group.id,      option.id,         option.nameFr,   option.nameEn,
            option.nameAr, option.priceDelta, option.productId};
}

QJsonObject ChosenOption::toJson() const
{
    return {{QStringLiteral("groupId"), groupId},
            {QStringLiteral("optionId"), optionId},
            {kNameFr, nameFr},
            {kNameEn, nameEn},
            {kNameAr, nameAr},
            {kPriceDelta, priceDelta},
            {kProductId, optionalJson(productId)}};
}

ChosenOption ChosenOption::fromJson(const QJsonObject &json)
{
    ChosenOption option;
    option.groupId = jsonText(json, QStringLiteral("groupId"));
    option.optionId = jsonText(json, QStringLiteral("optionId"));
    readNames(json, option.nameFr, option.nameEn, option.nameAr);
    // Unlike on a menu option, the supplement has no fallback here: it is part of the price the
    // line was sold at.
    option.priceDelta = jsonDouble(json, kPriceDelta);
    option.productId = jsonOptionalText(json, kProductId);
    return option;
}

QJsonArray ChosenOption::listToJson(const QList<ChosenOption> &options)
{
    return jsonList(options);
}

QList<ChosenOption> ChosenOption::listFromJson(const QJsonValue &value)
{
    // Lines without options may omit the key or send null. A menu group's "options" gets no such
    // leniency, as it goes straight to recordList.
    if (value.isUndefined() || value.isNull())
        return {};
    return recordList<ChosenOption>(value, "options");
}

// ---- Rules -------------------------------------------------------------------

namespace option_rules {

QList<ChosenOption> defaultSelection(const Product &product)
{
    // Follows the order of the menu. The result can still fail selectionProblem, for example when
    // a required group has no default.
    QList<ChosenOption> chosen;
    for (const OptionGroup &group : product.optionGroups) {
        for (const ProductOption &option : group.options) {
            if (option.isDefault)
                chosen.append(ChosenOption::of(group, option));
        }
    }
    return chosen;
}

std::optional<QString> selectionProblem(const Product &product, const QList<ChosenOption> &chosen)
{
    // The first loop makes sure that each choice exists in the menu and comes once; the second
    // counts the choices per group. Only ids are compared: the names and supplements inside the
    // chosen options are not checked against the menu.
    QSet<QString> seen;
    for (const ChosenOption &option : chosen) {
        const auto group =
            std::find_if(product.optionGroups.cbegin(), product.optionGroups.cend(),
                         [&option](const OptionGroup &g) { return g.id == option.groupId; });
        if (group == product.optionGroups.cend())
            return QStringLiteral("No option group \"%1\"").arg(option.groupId);
        if (!group->option(option.optionId)) {
            return QStringLiteral("No option \"%1\" in the group \"%2\"")
                .arg(option.optionId, option.groupId);
        }
        // The separator keeps pairs apart that would otherwise join to the same text, such as "a"
        // with "bc" and "ab" with "c".
        const QString key = option.groupId + QChar(0x1f) + option.optionId;
        if (seen.contains(key))
            return QStringLiteral("The option \"%1\" is chosen twice").arg(option.optionId);
        seen.insert(key);
    }
    // Runs over the product's groups rather than the choices, so a required group with no choice
    // at all is noticed: a count of 0 fails a min of 1.
    for (const OptionGroup &group : product.optionGroups) {
        const auto count = std::count_if(chosen.cbegin(), chosen.cend(),
                                         [&group](const auto &o) { return o.groupId == group.id; });
        if (count < group.minChoices || count > group.maxChoices) {
            if (group.minChoices == group.maxChoices)
                return QStringLiteral("%1: choose %2").arg(group.nameFr).arg(group.minChoices);
            return QStringLiteral("%1: choose from %2 to %3")
                .arg(group.nameFr)
                .arg(group.minChoices)
                .arg(group.maxChoices);
        }
    }
    return std::nullopt;
}

std::optional<QList<ChosenOption>> resolve(const Product &product,
                                           const QList<std::pair<QString, QString>> &picks)
{
    // Names and supplements come from the product, not from the caller, who gives only ids. One
    // unknown id voids the whole result. Repeated picks and the groups' limits are not looked at
    // here; that is the work of selectionProblem.
    QList<ChosenOption> chosen;
    for (const auto &[groupId, optionId] : picks) {
        const auto group =
            std::find_if(product.optionGroups.cbegin(), product.optionGroups.cend(),
                         [&groupId](const OptionGroup &g) { return g.id == groupId; });
        // The end test must come first, since the end iterator cannot be dereferenced to search
        // for the option.
        const ProductOption *option =
            group == product.optionGroups.cend() ? nullptr : group->option(optionId);
        if (!option)
            return std::nullopt;
        chosen.append(ChosenOption::of(*group, *option));
    }
    return chosen;
}

double supplements(const QList<ChosenOption> &chosen)
{
    double sum = 0.0;
    for (const ChosenOption &option : chosen)
        sum += option.priceDelta;
    return sum;
}

double unitPrice(double productPrice, const QList<ChosenOption> &chosen)
{
    // A price of 8.00 with supplements of 0.50 and 1.00 gives 9.50 for one unit; the quantity is
    // not part of it.
    return productPrice + supplements(chosen);
}

double unitPrice(const Product &product, const QList<ChosenOption> &chosen)
{
    return unitPrice(product.price, chosen);
}

QString lineKey(const QString &productId, const QList<ChosenOption> &chosen)
{
    // Gives two lines the same key when they hold the same product with the same choices. Sorting
    // makes the order of choosing irrelevant: sauce then size equals size then sauce. Names and
    // supplements are not part of the key.
    QStringList picks;
    picks.reserve(chosen.size());
    // One separator joins the group and option ids, another divides the picks, so the borders
    // between the parts stay clear.
    for (const ChosenOption &option : chosen)
        picks.append(option.groupId + QChar(0x1e) + option.optionId);
    picks.sort();
    return productId + QChar(0x1f) + picks.join(QChar(0x1f));
}

namespace {

// Whether `name` begins, after its spaces, with the word `word` (any case)
// followed by a space.
bool beginsWithWord(QStringView name, QStringView word)
{
    qsizetype start = 0;
    while (start < name.size() && name.at(start).isSpace())
        ++start;
    const QStringView rest = name.mid(start);
    // The name must be longer than the word, which also keeps at(word.size()) in range. "No
    // onions" matches, while "Nougat" fails on the space and "No" alone on the length.
    return rest.size() > word.size() && rest.startsWith(word, Qt::CaseInsensitive) &&
           rest.at(word.size()).isSpace();
}

} // namespace

bool isRemoval(const ChosenOption &option)
{
    // Recognised by wording alone, as an option has no removal flag: a match in one language is
    // enough, and rewording a menu name can change the answer.
    return beginsWithWord(option.nameFr, u"Sans") || beginsWithWord(option.nameEn, u"No") ||
           beginsWithWord(option.nameAr, u"\u0628\u062F\u0648\u0646");
}

bool isMealPart(const ChosenOption &option)
{
    // An empty product id counts as no product, the same as an absent one.
    return option.productId.has_value() && !option.productId->isEmpty();
}

} // namespace option_rules

} // namespace velmo
