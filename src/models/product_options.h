#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <array>
#include <map>
#include <optional>

// What a product offers besides itself: its option groups (a size, a
// cooking, a sauce, extras, removals, the parts of a meal) and its declared
// allergens; and the options an order line chose, as they were at the time
// of the order. With the rules the kiosk's dialog, the cart and the
// server's check of posted orders share.
namespace velmo {

struct Product;

// One choice of a group. A supplement of 0 or more; productId names the
// product the option stands for (a meal's burger, side or drink).
struct ProductOption
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString nameFr MEMBER nameFr)
    Q_PROPERTY(QString nameEn MEMBER nameEn)
    Q_PROPERTY(QString nameAr MEMBER nameAr)
    Q_PROPERTY(double priceDelta MEMBER priceDelta)
    Q_PROPERTY(bool isDefault MEMBER isDefault)

public:
    QString id; // unique within its group
    QString nameFr;
    QString nameEn;
    QString nameAr;
    double priceDelta = 0.0;
    bool isDefault = false; // chosen in a fresh selection
    std::optional<QString> productId;

    // {"id", "nameFr", "nameEn", "nameAr", "priceDelta", "isDefault",
    // "productId"}, productId null when none.
    QJsonObject toJson() const;
    // "isDefault" and "productId" may be left out (false, none). Throws
    // RecordError.
    static ProductOption fromJson(const QJsonObject &json);

    bool operator==(const ProductOption &) const = default;
};

// A group of options of which a selection takes from minChoices to
// maxChoices: a required single choice is 1..1, optional extras 0..n.
struct OptionGroup
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString nameFr MEMBER nameFr)
    Q_PROPERTY(QString nameEn MEMBER nameEn)
    Q_PROPERTY(QString nameAr MEMBER nameAr)
    Q_PROPERTY(int minChoices MEMBER minChoices)
    Q_PROPERTY(int maxChoices MEMBER maxChoices)
    Q_PROPERTY(QList<velmo::ProductOption> options MEMBER options)

public:
    QString id; // unique within its product
    QString nameFr;
    QString nameEn;
    QString nameAr;
    int minChoices = 0;
    int maxChoices = 1;
    QList<ProductOption> options; // in the order shown

    const ProductOption *option(const QString &optionId) const;

    // {"id", "nameFr", "nameEn", "nameAr", "minChoices", "maxChoices",
    // "options": [...]}. Throws RecordError.
    QJsonObject toJson() const;
    static OptionGroup fromJson(const QJsonObject &json);

    static QJsonArray listToJson(const QList<OptionGroup> &groups);
    // A list of groups; throws RecordError on anything but a list of group
    // objects.
    static QList<OptionGroup> listFromJson(const QJsonValue &value);

    bool operator==(const OptionGroup &) const = default;
};

// Why these groups cannot be a product's, or none: every group and option
// with an id (unique among the product's groups, and among its group's
// options) and a French name; 0 <= minChoices <= maxChoices, maxChoices at
// least 1, minChoices no more than the options there are; no more defaults
// than maxChoices; supplements finite, from 0 to Order::kMaxAmount; an
// option's product never the product itself (`productId`).
std::optional<QString> optionGroupsProblem(const QList<OptionGroup> &groups,
                                           const QString &productId);

// ---- Allergens ---------------------------------------------------------------

// The fourteen allergens to be declared in Europe.
enum class Allergen {
    gluten,
    crustaceans,
    eggs,
    fish,
    peanuts,
    soy,
    milk,
    nuts,
    celery,
    mustard,
    sesame,
    sulphites,
    lupin,
    molluscs,
};

enum class AllergenPresence {
    contains,   // "contains"
    mayContain, // "mayContain": traces possible
};

// A product's declaration. Empty: not declared (which says nothing; it
// never means "free of allergens").
using Allergens = std::map<Allergen, AllergenPresence>;

// An allergen's key and its names as the screens show them.
struct AllergenInfo
{
    Allergen allergen;
    const char *key; // lower camel case: "gluten", "crustaceans", ...
    const char *nameFr;
    const char *nameEn;
    const char *nameAr; // UTF-8
};

// The fourteen, in the order above.
const std::array<AllergenInfo, 14> &allergenTable();
const AllergenInfo &allergenInfo(Allergen allergen);
QString allergenKey(Allergen allergen);
std::optional<Allergen> allergenFromKey(const QString &key);
QString presenceName(AllergenPresence presence);
std::optional<AllergenPresence> presenceFromName(const QString &name);

// {"milk": "contains", "sesame": "mayContain"}; {} when not declared.
QJsonObject allergensToJson(const Allergens &allergens);
// Throws RecordError on an unknown allergen or presence, or on anything but
// an object.
Allergens allergensFromJson(const QJsonValue &value);

// ---- What an order line chose ------------------------------------------------

// An option chosen for an order line, with the names and the supplement it
// had when it was chosen: later edits of the menu never change it.
struct ChosenOption
{
    Q_GADGET
    Q_PROPERTY(QString groupId MEMBER groupId)
    Q_PROPERTY(QString optionId MEMBER optionId)
    Q_PROPERTY(QString nameFr MEMBER nameFr)
    Q_PROPERTY(QString nameEn MEMBER nameEn)
    Q_PROPERTY(QString nameAr MEMBER nameAr)
    Q_PROPERTY(double priceDelta MEMBER priceDelta)

public:
    QString groupId;
    QString optionId;
    QString nameFr;
    QString nameEn;
    QString nameAr;
    double priceDelta = 0.0;
    std::optional<QString> productId;

    static ChosenOption of(const OptionGroup &group, const ProductOption &option);

    // {"groupId", "optionId", "nameFr", "nameEn", "nameAr", "priceDelta",
    // "productId"}, productId null when none.
    QJsonObject toJson() const;
    // "productId" may be left out; "priceDelta" must be a number (a
    // non-finite one travels as null and is refused). Throws RecordError.
    static ChosenOption fromJson(const QJsonObject &json);

    static QJsonArray listToJson(const QList<ChosenOption> &options);
    // Absent or null: none. Throws RecordError.
    static QList<ChosenOption> listFromJson(const QJsonValue &value);

    bool operator==(const ChosenOption &) const = default;
};

// ---- Rules -------------------------------------------------------------------

namespace option_rules {

// The most options one order line may carry.
inline constexpr int kMaxOptionsPerLine = 50;

// What a fresh selection starts with: every group's default options, groups
// and options in the product's order.
QList<ChosenOption> defaultSelection(const Product &product);

// Why `chosen` is not a valid selection for `product`, or none: every
// chosen option names a group of the product and an option of that group,
// at most once; every group has from minChoices to maxChoices of them.
std::optional<QString> selectionProblem(const Product &product, const QList<ChosenOption> &chosen);

// The options named by (group id, option id) pairs, taken from the
// product's groups with their current names and supplements, in the order
// given; none when a pair names no option of the product.
std::optional<QList<ChosenOption>> resolve(const Product &product,
                                           const QList<std::pair<QString, QString>> &picks);

// The price of one piece: the product's price and every chosen supplement.
double unitPrice(double productPrice, const QList<ChosenOption> &chosen);
double unitPrice(const Product &product, const QList<ChosenOption> &chosen);

// The sum of the chosen supplements.
double supplements(const QList<ChosenOption> &chosen);

// What makes two lines of one product the same line: the product and the
// set of (group, option) chosen, whatever their order. Equal keys, same
// line.
QString lineKey(const QString &productId, const QList<ChosenOption> &chosen);

// Whether the option takes something away ("Sans oignons"): its French name
// begins with the word "Sans", its English name with "No" or its Arabic
// name with "بدون", whatever the case and the spaces before, the word
// followed by a space. The tickets and the kitchen's cards set removals
// apart.
bool isRemoval(const ChosenOption &option);

// Whether the option is a part of a meal: it names a product (its burger,
// side or drink).
bool isMealPart(const ChosenOption &option);

} // namespace option_rules

} // namespace velmo

Q_DECLARE_METATYPE(velmo::ProductOption)
Q_DECLARE_METATYPE(velmo::OptionGroup)
Q_DECLARE_METATYPE(velmo::ChosenOption)
