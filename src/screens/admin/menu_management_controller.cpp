/*
 * Turns the maps edited in the menu dialogs into change records, sends them through the staff
 * data, and holds the categories and products read back from it. A save has two stages: a
 * synchronous check of the form without its picture, then a coroutine that stores the picture,
 * builds the change again with the resulting path and sends it. A write that succeeds ends in
 * loadData(), so the lists are filled from a read and not from the form. Reads are numbered by
 * m_generation so that an overtaken one is dropped, and writes are counted in m_busy. The
 * coroutines hold QPointers because the controller can be destroyed while they wait.
 */
#include "screens/admin/menu_management_controller.h"

#include "models/category.h"
#include "models/order.h"
#include "models/product.h"
#include "models/product_options.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "services/staff/picture_store.h"
#include "services/staff/staff_data.h"
#include "services/staff/staff_data_service.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <cmath>
#include <exception>

namespace velmo {

const QString MenuManagementController::kUnreachableText =
    QStringLiteral("Borne injoignable : rien n'a été enregistré");
// Separate from kUnreachableText because a failed read had nothing to save.
const QString MenuManagementController::kUnreadText =
    QStringLiteral("Borne injoignable : le menu n'a pas pu être lu");
const QString MenuManagementController::kNoChangeText = QStringLiteral("Aucune modification");

namespace {

// Goes before a reason given by the store, an exception or a file error; a kiosk that did not
// answer gets a whole sentence instead.
const QString kErrorPrefix = QStringLiteral("Erreur: ");
const QString kSuccess = QStringLiteral("success");
const QString kError = QStringLiteral("error");

// A key the map lacks gives an empty text, the same as an emptied field. The save methods rely on
// this when they take "imageUrl" out of a form.
QString text(const QVariantMap &map, const char *key)
{
    return map.value(QLatin1String(key)).toString();
}

// The typed text; none when the field was left empty.
std::optional<QString> typed(const QVariantMap &form, const char *key)
{
    // Only a text of length zero counts as empty: a single space is kept as typed.
    const QString value = text(form, key);
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

// A name the customers read in English or Arabic: the French one when the
// field was emptied.
QString nameOr(const QVariantMap &form, const char *key, const QString &french)
{
    return typed(form, key).value_or(french);
}

// A group's or option's English or Arabic name left empty is its French one.
template <typename Record> void fillNames(Record &record)
{
    if (record.nameEn.isEmpty())
        record.nameEn = record.nameFr;
    if (record.nameAr.isEmpty())
        record.nameAr = record.nameFr;
}

// What the form holds of the product's groups and allergens; none for a
// key it leaves out. Throws RecordError on a form that cannot be read.
struct OptionsForm
{
    // An absent value and an empty list differ: in an edit, the first keeps the product's groups
    // and the second removes them.
    std::optional<QList<OptionGroup>> groups;
    std::optional<Allergens> allergens;
};

OptionsForm optionsOf(const QVariantMap &form)
{
    OptionsForm read;
    const QString groupsKey = QStringLiteral("optionGroups");
    if (form.contains(groupsKey)) {
        QList<OptionGroup> groups =
            OptionGroup::listFromJson(QJsonValue::fromVariant(form.value(groupsKey)));
        // The names are filled here, before the groups are checked or compared with the record's,
        // so that the groups checked are also the ones sent.
        for (OptionGroup &group : groups) {
            fillNames(group);
            for (ProductOption &option : group.options)
                fillNames(option);
        }
        read.groups = groups;
    }
    const QString allergensKey = QStringLiteral("allergens");
    if (form.contains(allergensKey))
        read.allergens = allergensFromJson(QJsonValue::fromVariant(form.value(allergensKey)));
    return read;
}

// "10 000 000".
QString groupedAmount(qint64 amount)
{
    QString digits = QString::number(amount);
    // Works from the right so that the positions still to come do not shift: "10000000" has 8
    // digits, so spaces go in at 5, then at 2. Stopping at 0 keeps "100" from getting a leading
    // space.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(' '));
    return digits;
}

// "« Boisson »", or the place ("2") of one without French name.
QString nameOrPlace(const QString &nameFr, qsizetype index)
{
    // The trim serves the test only, so a name of spaces counts as missing while a real one is
    // quoted as typed. Places count from 1 for the reader.
    return nameFr.trimmed().isEmpty() ? QString::number(index + 1)
                                      : QStringLiteral("« %1 »").arg(nameFr);
}

} // namespace

MenuManagementController::MenuManagementController(QObject *parent)
    : MenuManagementController(&StaffDataService::instance(), parent)
{
}

// Reads nothing by itself: the lists stay empty, and m_loading keeps its initial true, until
// loadData() is called or the source changes. The data is not owned and may be null; readMenu()
// and the write coroutines then return at once.
MenuManagementController::MenuManagementController(StaffData *data, QObject *parent)
    : QObject(parent), m_data(data)
{
    // Set before any read so that the property is right from the start.
    m_localData = m_data && m_data->isLocal();
    if (m_data)
        connect(m_data, &StaffData::sourceChanged, this,
                &MenuManagementController::onSourceChanged);
}

bool MenuManagementController::isLocalData() const
{
    return m_localData;
}

// A negative number is a valid result here; productChangeOf() is what refuses a price below 0.
std::optional<double> MenuManagementController::priceFromText(const QString &text)
{
    // A plain decimal number: digits with an optional point and fraction,
    // an optional sign and exponent; never a comma, never "inf" or "nan".
    static const QRegularExpression number(
        QStringLiteral("^\\s*[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?\\s*$"));
    if (!number.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // A text can fit the pattern and still be out of range, as "1e999" is.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// " 12 " gives 12 and "-3" gives -3; "2.5", "abc" and an empty text give 1.
int MenuManagementController::sortOrderFromText(const QString &text)
{
    static const QRegularExpression whole(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
    if (!whole.match(text).hasMatch())
        return 1;
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // Digits beyond the range of int, such as "99999999999", pass the pattern but fail the
    // conversion, and also give 1.
    return ok ? value : 1;
}

// Recognises the English wording of optionGroupsProblem() piece by piece, so the literals below
// have to follow that wording. A reason that matches none of them is still reported, untranslated,
// by the last line.
QString MenuManagementController::optionGroupsProblemText(const QList<OptionGroup> &groups,
                                                          const QString &productId)
{
    const std::optional<QString> problem = optionGroupsProblem(groups, productId);
    if (!problem)
        return {};
    const QString &reason = *problem;
    // The reason names the group and option by their ids, in the check's
    // order: the first group (and option) whose id it names is the one.
    for (qsizetype g = 0; g < groups.size(); ++g) {
        const OptionGroup &group = groups.at(g);
        // The closing quote is part of the prefix, so group "g1" is not taken for "g10". With a
        // first group "g1" named Boisson, the reason 'Option group "g1" needs a French name'
        // leaves " needs a French name" as the rest.
        const QString where = QStringLiteral("Option group \"%1\"").arg(group.id);
        if (!reason.startsWith(where))
            continue;
        const QString rest = reason.mid(where.size());
        const QString groupText = QStringLiteral("Groupe ") + nameOrPlace(group.nameFr, g);
        // Names the id rather than the group, since the id is what the two groups share and their
        // names may differ.
        if (rest == QLatin1String(" is there twice"))
            return QStringLiteral("Deux groupes portent le même identifiant (%1)").arg(group.id);
        if (rest == QLatin1String(" needs a French name"))
            return groupText + QStringLiteral(" : il faut un nom en français");
        // Matched by its beginning only, because the reason goes on after these words.
        if (rest.startsWith(QLatin1String(": the choices")))
            return groupText +
                   QStringLiteral(" : il faut 0 ≤ minimum ≤ maximum, et un maximum d'au moins 1");
        if (rest.startsWith(QLatin1String(": min is more than")))
            return groupText + QStringLiteral(" : le minimum dépasse le nombre de ses options (%1)")
                                   .arg(group.options.size());
        if (rest == QLatin1String(": an option needs an id"))
            return groupText + QStringLiteral(" : une option n'a pas d'identifiant");
        if (rest == QLatin1String(": more defaults than its max"))
            return groupText + QStringLiteral(" : plus d'options par défaut que le maximum");
        for (qsizetype o = 0; o < group.options.size(); ++o) {
            const ProductOption &option = group.options.at(o);
            // An option's reason has a second prefix after the group's. For a second option "o2"
            // without a name, in a group named Boisson, ', option "o2" needs a French name'
            // becomes "Groupe « Boisson », option 2 : il faut un nom en français".
            const QString at = QStringLiteral(", option \"%1\"").arg(option.id);
            if (!rest.startsWith(at))
                continue;
            const QString what = rest.mid(at.size());
            const QString optionText =
                groupText + QStringLiteral(", option ") + nameOrPlace(option.nameFr, o);
            if (what == QLatin1String(" is there twice"))
                return groupText +
                       QStringLiteral(" : deux options portent le même identifiant (%1)")
                           .arg(option.id);
            if (what == QLatin1String(" needs a French name"))
                return optionText + QStringLiteral(" : il faut un nom en français");
            if (what.startsWith(QLatin1String(": the supplement")))
                return optionText + QStringLiteral(" : le supplément doit être un nombre de 0 à %1")
                                        .arg(groupedAmount(qint64(Order::kMaxAmount)));
            if (what == QLatin1String(" cannot be the product itself"))
                return optionText +
                       QStringLiteral(" : l'option ne peut pas être le produit lui-même");
            // The option was found but its reason is not a known one: no later option can fit
            // better, so the general text at the end takes over.
            break;
        }
        break;
    }
    // This reason names no group, so the loop above cannot match it.
    if (reason == QLatin1String("An option group needs an id"))
        return QStringLiteral("Un groupe n'a pas d'identifiant");
    return QStringLiteral("Options invalides : ") + reason;
}

QString MenuManagementController::optionsMark(const QVariantMap &product)
{
    // A product without the key reads as one without groups and gets no mark.
    const QVariantList groups = product.value(QStringLiteral("optionGroups")).toList();
    for (const QVariant &group : groups) {
        for (const QVariant &option : group.toMap().value(QStringLiteral("options")).toList()) {
            if (!option.toMap().value(QStringLiteral("productId")).toString().isEmpty())
                return QStringLiteral("Menu");
        }
    }
    // Reached when no option stands for a product; a group that has no options still gives
    // "Options".
    return groups.isEmpty() ? QString() : QStringLiteral("Options");
}

MenuManagementController::ProductForm
MenuManagementController::productChangeOf(const QVariantMap &loaded, const QVariantMap &form,
                                          const QString &newId)
{
    // As typed: spaces count as text.
    const QString nameFr = text(form, "nameFr");
    const QString priceText = text(form, "price");
    // An empty result has neither change nor problem, which saveProduct() takes as a silent
    // refusal. The checks run in order and the first that fails decides the message, so a missing
    // name hides a bad price.
    if (nameFr.isEmpty() || priceText.isEmpty())
        return {};
    const std::optional<double> price = priceFromText(priceText);
    // A price of 0 is accepted.
    if (!price || *price < 0)
        return {std::nullopt, QStringLiteral("Prix invalide")};
    const std::optional<QString> picture = typed(form, "imageUrl");
    OptionsForm options;
    // Groups or allergens that cannot be read become a message for the user instead of an
    // exception that leaves this method.
    try {
        options = optionsOf(form);
    } catch (const std::exception &error) {
        return {std::nullopt, kErrorPrefix + errorText(error)};
    }
    if (options.groups) {
        // The check needs the product's own id to refuse an option that stands for the product
        // itself.
        const QString id = loaded.isEmpty() ? newId : text(loaded, "id");
        const QString problem = optionGroupsProblemText(*options.groups, id);
        if (!problem.isEmpty())
            return {std::nullopt, problem};
    }

    if (loaded.isEmpty()) {
        // A new product: the languages left empty are the store's to fill
        // from the French texts.
        ProductChange change;
        change.id = newId;
        change.nameFr = nameFr;
        // An empty field is passed on as none, not as an empty text, which is how the store knows
        // it has to fill it.
        change.nameEn = typed(form, "nameEn");
        change.nameAr = typed(form, "nameAr");
        change.descriptionFr = typed(form, "descriptionFr");
        change.descriptionEn = typed(form, "descriptionEn");
        change.descriptionAr = typed(form, "descriptionAr");
        change.price = *price;
        change.categoryId = text(form, "categoryId");
        change.imageUrl = picture;
        // None: the store's default.
        if (options.groups && !options.groups->isEmpty())
            change.optionGroups = options.groups;
        if (options.allergens && !options.allergens->empty())
            change.allergens = options.allergens;
        return {change, {}};
    }

    Product before;
    try {
        before = Product::fromJson(QJsonObject::fromVariantMap(loaded));
    } catch (const std::exception &error) {
        return {std::nullopt, kErrorPrefix + errorText(error)};
    }
    // Starting from a copy keeps the fields the form does not set equal on both sides, and so out
    // of the change.
    Product after = before;
    after.nameFr = nameFr;
    after.nameEn = nameOr(form, "nameEn", nameFr);
    after.nameAr = nameOr(form, "nameAr", nameFr);
    // Unlike the names, an emptied description does not fall back to the French one: it becomes
    // empty.
    after.descriptionFr = text(form, "descriptionFr");
    after.descriptionEn = text(form, "descriptionEn");
    after.descriptionAr = text(form, "descriptionAr");
    after.price = *price;
    after.categoryId = text(form, "categoryId");
    if (picture)
        after.imageUrl = *picture;
    // A form without the key takes the record's own value, so that no difference is found. A
    // present but empty list does count as a change.
    after.optionGroups = options.groups.value_or(before.optionGroups);
    after.allergens = options.allergens.value_or(before.allergens);
    // With only the price edited from 500 to 600, the two records differ in the price alone, and
    // that is all the change holds.
    return {ProductChange::between(before, after), {}};
}

std::optional<CategoryChange> MenuManagementController::categoryChangeOf(const QVariantMap &loaded,
                                                                         const QVariantMap &form,
                                                                         const QString &newId)
{
    const QString nameFr = text(form, "nameFr");
    if (nameFr.isEmpty())
        return std::nullopt;
    // The order text cannot block a save, since an unusable one gives 1.
    const int sortOrder = sortOrderFromText(text(form, "sortOrder"));
    const std::optional<QString> picture = typed(form, "imageUrl");

    if (loaded.isEmpty()) {
        CategoryChange change;
        change.id = newId;
        change.nameFr = nameFr;
        change.nameEn = typed(form, "nameEn");
        change.nameAr = typed(form, "nameAr");
        change.sortOrder = sortOrder;
        change.imageUrl = picture;
        return change;
    }

    Category before;
    try {
        before = Category::fromJson(QJsonObject::fromVariantMap(loaded));
    } catch (const std::exception &) {
        // There is no message to carry here, so a record that cannot be read ends like a missing
        // French name: nothing is sent.
        return std::nullopt;
    }
    Category after = before;
    after.nameFr = nameFr;
    after.nameEn = nameOr(form, "nameEn", nameFr);
    after.nameAr = nameOr(form, "nameAr", nameFr);
    after.sortOrder = sortOrder;
    if (picture)
        after.imageUrl = *picture;
    return CategoryChange::between(before, after);
}

// A URL that is not a local file is returned as its full text rather than as an empty path.
QString MenuManagementController::localPath(const QUrl &url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.toString();
}

QUrl MenuManagementController::pictureUrl(const QString &imageUrl) const
{
    if (!m_data || imageUrl.isEmpty())
        return {};
    return m_data->pictureUrl(imageUrl);
}

void MenuManagementController::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

void MenuManagementController::setUnreachable(bool unreachable)
{
    if (unreachable == m_unreachable)
        return;
    m_unreachable = unreachable;
    emit unreachableChanged();
}

// Counts the writes under way, since several may overlap. With two of them the count goes 0, 1, 2,
// 1, 0 and busyChanged() is emitted only at the first and last step.
void MenuManagementController::changeBusy(int delta)
{
    const bool before = isBusy();
    m_busy += delta;
    if (before != isBusy())
        emit busyChanged();
}

// Returns true on failure so that a caller can stop there, before its success notice and the new
// read.
bool MenuManagementController::reportFailure(const StaffReply &reply)
{
    if (reply.ok())
        return false;
    emit notice(reply.isUnreachable() ? kUnreachableText : kErrorPrefix + reply.reason, kError);
    return true;
}

QString MenuManagementController::newId(const QString &prefix) const
{
    return prefix + QString::number(Clock::instance().msecsSinceEpoch());
}

void MenuManagementController::onSourceChanged()
{
    // What is shown is another source's menu: it goes before the new one
    // is read.
    m_categories.clear();
    m_products.clear();
    emit dataChanged();
    // The flag spoke of the former source; the read started below sets it anew.
    setUnreachable(false);
    // Also takes a new generation, so an answer still on its way from the former source cannot
    // fill the lists just cleared.
    loadData();
}

// ---- Reads -------------------------------------------------------------------

void MenuManagementController::loadData()
{
    // The increment comes first, so this read holds the current number and earlier ones no longer
    // match it. The task can be dropped because a QCoro task starts at once and runs on without
    // its handle.
    readMenu(++m_generation);
}

QCoro::Task<> MenuManagementController::readMenu(quint64 generation)
{
    QPointer<MenuManagementController> self(this);
    QPointer<StaffData> data = m_data;
    if (!data)
        co_return;
    // A read that is overtaken leaves this on when it returns; the latest read is the one that
    // turns it off.
    setLoading(true);
    // Asked at each read because the source can change from this device's own data to a kiosk
    // during the controller's life.
    if (m_localData != data->isLocal()) {
        m_localData = data->isLocal();
        emit localDataChanged();
    }
    const bool local = m_localData;
    const StaffResult<QList<Category>> categories = co_await data->categories();
    // The controller or the data may be gone after a wait, so no member is touched before this
    // test.
    if (!self || !data)
        co_return;
    StaffResult<QList<Product>> products;
    // Without categories the products are not asked for, and the failure of the first read is the
    // one reported.
    if (categories.ok()) {
        products = co_await data->products();
        if (!self || !data)
            co_return;
    }
    // A later read supersedes this one.
    if (generation != m_generation)
        co_return;
    // One outcome for both reads: the categories' when they failed, else the products'. The casts
    // to the common base let the two result types share one reference.
    const StaffReply &reply = categories.ok() ? static_cast<const StaffReply &>(products)
                                              : static_cast<const StaffReply &>(categories);
    if (reply.ok()) {
        // Both lists are replaced without a wait in between and signalled once, so the view does
        // not pair new products with old categories.
        m_categories.clear();
        // The record form is the one a dialog hands back as `loaded`, which fromJson() reads again
        // at a save.
        for (const Category &category : categories.value)
            m_categories << category.toJson().toVariantMap();
        m_products.clear();
        for (const Product &product : products.value)
            m_products << product.toJson().toVariantMap();
        emit dataChanged();
    } else {
        qCWarning(lcApp).noquote() << "menu read failed:" << reply.reason;
        emit notice(reply.isUnreachable() ? kUnreadText : kErrorPrefix + reply.reason, kError);
    }
    // A kiosk that answers with a refusal was reached, so only a missing answer sets the flag; a
    // good read clears it.
    setUnreachable(reply.isUnreachable());
    setLoading(false);
    if (!local)
        emit kioskRead(!reply.isUnreachable());
}

// ---- Writes ------------------------------------------------------------------

QCoro::Task<MenuManagementController::Picture>
MenuManagementController::picturePath(QString text, QString current)
{
    Picture picture;
    picture.path = text;
    // Unchanged, or not a file of this device: the text is the path.
    const QFileInfo file(text);
    if (text.isEmpty() || text == current || !file.isFile())
        co_return picture;
    // From here on the picture counts as failed until the store has confirmed it, so each early
    // return only has to set its message.
    picture.ok = false;
    // Tested on the file's size before reading, so that a huge file is not loaded into memory.
    if (file.size() > PictureStore::kMaxBytes) {
        picture.message = kErrorPrefix + QStringLiteral("image trop grande (5 Mo au plus)");
        co_return picture;
    }
    QFile reader(text);
    if (!reader.open(QIODevice::ReadOnly)) {
        picture.message = kErrorPrefix + reader.errorString();
        co_return picture;
    }
    const QByteArray bytes = reader.readAll();
    // The type comes from the content, not from the file's name or extension.
    const QByteArray type = PictureStore::contentTypeOf(bytes);
    if (type.isEmpty()) {
        picture.message = kErrorPrefix + QStringLiteral("le fichier n'est pas une image");
        co_return picture;
    }
    QPointer<StaffData> data = m_data;
    // After this wait only local values and static texts are used; the callers test the controller
    // themselves before going on.
    const StaffResult<QString> stored = co_await data->storePicture(bytes, type);
    if (stored.ok()) {
        picture.ok = true;
        // The record is to carry the store's path, not the one on this device.
        picture.path = stored.value;
    } else {
        picture.message = stored.isUnreachable() ? kUnreachableText : kErrorPrefix + stored.reason;
    }
    co_return picture;
}

void MenuManagementController::saveProduct(const QVariantMap &loaded, const QVariantMap &form)
{
    // The form's rules first, before a picture leaves.
    QVariantMap withoutPicture = form;
    // Without this key the change covers the other fields only, and the picture is judged on its
    // own below.
    withoutPicture.remove(QStringLiteral("imageUrl"));
    // The bare prefix serves as id for this check only; writeProduct() builds the change again
    // with the real one.
    const ProductForm checked = productChangeOf(loaded, withoutPicture, QStringLiteral("prod_"));
    if (!checked.change) {
        if (!checked.problem.isEmpty())
            emit notice(checked.problem, kError);
        return;
    }
    const QString picture = text(form, "imageUrl");
    // Both parts must be unchanged to stop here: a newly chosen picture alone is still a reason to
    // save. An empty field counts as unchanged because it keeps the stored picture.
    if (checked.change->isEmpty() && (picture.isEmpty() || picture == text(loaded, "imageUrl"))) {
        emit notice(kNoChangeText, QStringLiteral("info"));
        return;
    }
    // Only a new product needs an id; for an edit productChangeOf() takes it from `loaded`.
    writeProduct(loaded, form, loaded.isEmpty() ? newId(QStringLiteral("prod_")) : QString());
}

// The parameters are values, not references, because the coroutine resumes after saveProduct() has
// returned and its arguments may be gone.
QCoro::Task<> MenuManagementController::writeProduct(QVariantMap loaded, QVariantMap form,
                                                     QString id)
{
    QPointer<MenuManagementController> self(this);
    QPointer<StaffData> data = m_data;
    if (!data)
        co_return;
    // Raised before the picture is sent, so that busy covers both waits.
    changeBusy(1);
    const Picture picture = co_await picturePath(text(form, "imageUrl"), text(loaded, "imageUrl"));
    if (!self || !data)
        co_return;
    // A picture that could not be stored ends the save: the record is not sent without it.
    if (!picture.ok) {
        changeBusy(-1);
        emit notice(picture.message, kError);
        co_return;
    }
    form.insert(QStringLiteral("imageUrl"), picture.path);
    // Built again because the first check left the picture out; an unchanged path adds nothing to
    // the change.
    const ProductForm checked = productChangeOf(loaded, form, id);
    const StaffReply reply = co_await data->saveProduct(*checked.change);
    if (!self)
        co_return;
    changeBusy(-1);
    if (reportFailure(reply))
        co_return;
    emit notice(loaded.isEmpty() ? QStringLiteral("Produit créé")
                                 : QStringLiteral("Produit modifié"),
                kSuccess);
    // Read again rather than patched here, since the store may have filled in languages the form
    // left empty.
    loadData();
}

// Follows the same two stages as saveProduct(), but a refused form always ends silently, as
// categoryChangeOf() gives no message.
void MenuManagementController::saveCategory(const QVariantMap &loaded, const QVariantMap &form)
{
    QVariantMap withoutPicture = form;
    withoutPicture.remove(QStringLiteral("imageUrl"));
    const std::optional<CategoryChange> checked =
        categoryChangeOf(loaded, withoutPicture, QStringLiteral("cat_"));
    if (!checked)
        return;
    const QString picture = text(form, "imageUrl");
    // An edit of the picture alone goes on to writeCategory(), although the change checked here is
    // empty.
    if (checked->isEmpty() && (picture.isEmpty() || picture == text(loaded, "imageUrl"))) {
        emit notice(kNoChangeText, QStringLiteral("info"));
        return;
    }
    writeCategory(loaded, form, loaded.isEmpty() ? newId(QStringLiteral("cat_")) : QString());
}

// Keeps the order of writeProduct(): the picture first, as the category has to carry the path the
// store returns for it.
QCoro::Task<> MenuManagementController::writeCategory(QVariantMap loaded, QVariantMap form,
                                                      QString id)
{
    QPointer<MenuManagementController> self(this);
    QPointer<StaffData> data = m_data;
    if (!data)
        co_return;
    changeBusy(1);
    const Picture picture = co_await picturePath(text(form, "imageUrl"), text(loaded, "imageUrl"));
    if (!self || !data)
        co_return;
    if (!picture.ok) {
        changeBusy(-1);
        emit notice(picture.message, kError);
        co_return;
    }
    form.insert(QStringLiteral("imageUrl"), picture.path);
    const std::optional<CategoryChange> change = categoryChangeOf(loaded, form, id);
    const StaffReply reply = co_await data->saveCategory(*change);
    if (!self)
        co_return;
    changeBusy(-1);
    if (reportFailure(reply))
        co_return;
    // `loaded` is empty only for a new record, so it also chooses the wording.
    emit notice(loaded.isEmpty() ? QStringLiteral("Catégorie créée")
                                 : QStringLiteral("Catégorie modifiée"),
                kSuccess);
    loadData();
}

void MenuManagementController::setProductAvailable(const QString &id, bool available)
{
    // writeFlag() does not compare "show" or "hide": they reach its last branch, where the flag
    // alone decides.
    writeFlag(available ? QStringLiteral("show") : QStringLiteral("hide"), id, available);
}

void MenuManagementController::deleteProduct(const QString &id)
{
    // The flag has no effect on a deletion.
    writeFlag(QStringLiteral("product"), id, false);
}

void MenuManagementController::deleteCategory(const QString &id)
{
    writeFlag(QStringLiteral("category"), id, false);
}

// Shares the busy count, failure report and new read between deletions and availability. Any
// `what` other than "product" or "category" is handled as a change of availability.
QCoro::Task<> MenuManagementController::writeFlag(QString what, QString id, bool flag)
{
    QPointer<MenuManagementController> self(this);
    QPointer<StaffData> data = m_data;
    if (!data)
        co_return;
    changeBusy(1);
    StaffReply reply;
    // Filled in whatever the outcome, but shown only once the reply is known to be good.
    QString done;
    if (what == QLatin1String("product")) {
        reply = co_await data->deleteProduct(id);
        done = QStringLiteral("Produit supprimé");
    } else if (what == QLatin1String("category")) {
        reply = co_await data->deleteCategory(id);
        done = QStringLiteral("Catégorie supprimée");
    } else {
        reply = co_await data->setProductAvailable(id, flag);
        done = flag ? QStringLiteral("Produit affiché") : QStringLiteral("Produit masqué");
    }
    // Only the controller is tested, since the data is not used again here and loadData() makes
    // its own test.
    if (!self)
        co_return;
    changeBusy(-1);
    if (reportFailure(reply))
        co_return;
    emit notice(done, kSuccess);
    loadData();
}

} // namespace velmo
