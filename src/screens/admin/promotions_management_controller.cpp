/*
 * Lists, creates, edits, switches and deletes promotions, either in the device's database or on a
 * kiosk. Each public action looks at the client's kiosk address: when it is empty the work is done
 * at once on the database, otherwise a coroutine sends the request and finishes later. Stored rows
 * become cards for display, a card becomes a form for editing, and a form becomes table columns
 * again once validate() has found no errors. Outcomes are sent through message(), whose second
 * argument is true for an error, and load() then refreshes the lists, except after a failed save.
 */
#include "screens/admin/promotions_management_controller.h"

#include "models/ids.h"
#include "models/iso_time.h"
#include "models/money.h"
#include "models/promotion.h"
#include "models/record_fields.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "services/database/database_service.h"
#include "services/database/sqlite.h"
#include "services/network/http_client_service.h"
#include "services/promotion/promotion_service.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QPointer>
#include <cmath>
#include <exception>

namespace velmo {

namespace {

// The three scope values of a form. fieldsRow() and validate() compare against them, so the form
// must carry exactly these strings.
const QString kUniversal = QStringLiteral("universal");
const QString kCategory = QStringLiteral("category");
const QString kProduct = QStringLiteral("product");

// A missing key gives an empty string, so validate() treats an absent field like one left blank.
QString text(const QVariantMap &map, const char *key)
{
    return map.value(QLatin1String(key)).toString();
}

// A database error is shown with its own message; other exceptions go through errorText().
QString failureText(const std::exception &error)
{
    if (const auto *database = dynamic_cast<const sql::DatabaseError *>(&error))
        return database->message();
    return errorText(error);
}

// "3/100", or "3" without a limit.
QString usageText(int count, const std::optional<int> &limit)
{
    return limit ? QStringLiteral("%1/%2").arg(count).arg(*limit) : QString::number(count);
}

// The card of a stored row. A row that cannot be read as a promotion (its
// dates, a mistyped column) keeps what can be read and is shown as invalid.
QVariantMap cardOf(const QVariantMap &row)
{
    // Both returns of this function fill the same keys, so a reader of the cards needs no special
    // case for an unreadable row beyond "readable".
    try {
        const Promotion p = Promotion::fromMap(row);
        // The optional columns are flattened here: an absent product, category or code becomes an
        // empty string and an absent usage limit becomes -1. editForm() relies on this to recover
        // the scope and the empty limit field.
        return {{QStringLiteral("id"), p.id},
                {QStringLiteral("name"), p.name},
                {QStringLiteral("description"), p.description},
                {QStringLiteral("typeName"), p.typeName()},
                {QStringLiteral("value"), p.value},
                {QStringLiteral("valueText"), p.valueText()},
                {QStringLiteral("scopeText"), p.scopeText()},
                {QStringLiteral("isValid"), p.isValid()},
                {QStringLiteral("isActive"), p.isActive},
                {QStringLiteral("productId"), p.productId.value_or(QString())},
                {QStringLiteral("categoryId"), p.categoryId.value_or(QString())},
                {QStringLiteral("startDate"), iso_time::format(p.startDate)},
                {QStringLiteral("endDate"), iso_time::format(p.endDate)},
                {QStringLiteral("barcode"), p.barcode.value_or(QString())},
                {QStringLiteral("qrCode"), p.qrCode.value_or(QString())},
                {QStringLiteral("usageLimit"), p.usageLimit.value_or(-1)},
                {QStringLiteral("usageCount"), p.usageCount},
                {QStringLiteral("usageText"), usageText(p.usageCount, p.usageLimit)},
                {QStringLiteral("statusText"),
                 p.isActive ? QStringLiteral("Active") : QStringLiteral("Inactive")},
                {QStringLiteral("readable"), true}};
    } catch (const std::exception &error) {
        // The exception stops here and execution goes on to the column-by-column reading below, so
        // one bad row still gets a card and can be edited or deleted.
        qCWarning(lcApp).noquote() << "promotion" << row.value(QStringLiteral("id")).toString()
                                   << "cannot be read:" << errorText(error);
    }
    Promotion p; // what can be read of it
    p.id = row.value(QStringLiteral("id")).toString();
    p.name = row.value(QStringLiteral("name")).toString();
    p.description = row.value(QStringLiteral("description")).toString();
    // An unknown type name falls back to percentage, because the texts below need some type to be
    // built from.
    p.type = promotionTypeFromName(row.value(QStringLiteral("type")).toString())
                 .value_or(PromotionType::percentage);
    // Tells a value that is really 0 from one that is not a number: the second is shown as "?"
    // although p.value is 0 in both cases.
    bool valueRead = false;
    p.value = row.value(QStringLiteral("value")).toDouble(&valueRead);
    // The null test comes first because toString() on a null column would give an empty string,
    // and the promotion would then count as bound to a product with an empty id.
    if (!row.value(QStringLiteral("product_id")).isNull())
        p.productId = row.value(QStringLiteral("product_id")).toString();
    if (!row.value(QStringLiteral("category_id")).isNull())
        p.categoryId = row.value(QStringLiteral("category_id")).toString();
    p.isActive = row.value(QStringLiteral("is_active")).toInt() == 1;
    const int count = row.value(QStringLiteral("usage_count")).toInt();
    std::optional<int> limit;
    if (!row.value(QStringLiteral("usage_limit")).isNull())
        limit = row.value(QStringLiteral("usage_limit")).toInt();
    // The dates are passed on as the raw column text, since a date that cannot be parsed may be
    // the very reason this path was taken. The card is marked not valid whatever its dates say.
    return {{QStringLiteral("id"), p.id},
            {QStringLiteral("name"), p.name},
            {QStringLiteral("description"), p.description},
            {QStringLiteral("typeName"), p.typeName()},
            {QStringLiteral("value"), p.value},
            {QStringLiteral("valueText"), valueRead ? p.valueText() : QStringLiteral("?")},
            {QStringLiteral("scopeText"), p.scopeText()},
            {QStringLiteral("isValid"), false},
            {QStringLiteral("isActive"), p.isActive},
            {QStringLiteral("productId"), p.productId.value_or(QString())},
            {QStringLiteral("categoryId"), p.categoryId.value_or(QString())},
            {QStringLiteral("startDate"), row.value(QStringLiteral("start_date")).toString()},
            {QStringLiteral("endDate"), row.value(QStringLiteral("end_date")).toString()},
            {QStringLiteral("barcode"), row.value(QStringLiteral("barcode")).toString()},
            {QStringLiteral("qrCode"), row.value(QStringLiteral("qr_code")).toString()},
            {QStringLiteral("usageLimit"), limit.value_or(-1)},
            {QStringLiteral("usageCount"), count},
            {QStringLiteral("usageText"), usageText(count, limit)},
            {QStringLiteral("statusText"),
             p.isActive ? QStringLiteral("Active") : QStringLiteral("Inactive")},
            {QStringLiteral("readable"), false}};
}

// The value as typed: a finite number, or none.
std::optional<double> parseValue(const QString &typed)
{
    bool ok = false;
    const double value = typed.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The usage limit as typed: none when empty; -1 when it is not a whole
// number (within int range).
std::optional<qlonglong> parseLimit(const QString &typed)
{
    // Empty means no limit and ends up as a null column, which differs from 0, a real limit.
    if (typed.trimmed().isEmpty())
        return std::nullopt;
    bool ok = false;
    // "25" gives 25, while "2.5", "abc" and "3000000000" (beyond int) give -1. A typed "-5" stays
    // -5, and validate() rejects both cases with the same test for a negative limit.
    const int limit = typed.trimmed().toInt(&ok);
    if (!ok)
        return -1;
    return limit;
}

// The form's fields as columns of the promotions table: what an edit
// writes, nothing else.
QVariantMap fieldsRow(const QVariantMap &form)
{
    // The scope decides which id is written: at most one of product_id and category_id is set, and
    // the other is null. A form with scope "category" that still holds an earlier product id
    // therefore clears product_id.
    const QString scope = text(form, "scope");
    const QString productId = text(form, "productId");
    const QString categoryId = text(form, "categoryId");
    const auto limit = parseLimit(text(form, "usageLimit"));
    const auto start = iso_time::parse(text(form, "startDate"));
    const auto end = iso_time::parse(text(form, "endDate"));
    // The fallbacks for the value and the dates only matter for a form that did not pass
    // validate(); save() checks first. Columns such as is_active, the codes and usage_count are
    // left out so that an edit does not overwrite them.
    return {
        {QStringLiteral("name"), text(form, "name")},
        {QStringLiteral("description"), text(form, "description")},
        {QStringLiteral("type"), text(form, "type")},
        {QStringLiteral("value"), parseValue(text(form, "value")).value_or(0.0)},
        {QStringLiteral("product_id"), scope == kProduct ? QVariant(productId) : QVariant()},
        {QStringLiteral("category_id"), scope == kCategory ? QVariant(categoryId) : QVariant()},
        {QStringLiteral("start_date"), iso_time::format(start.value_or(QDateTime()))},
        {QStringLiteral("end_date"), iso_time::format(end.value_or(QDateTime()))},
        {QStringLiteral("usage_limit"), limit ? QVariant(*limit) : QVariant()},
    };
}

// Reduces category or product records to id and French name for the form's choices. Database
// records are turned into JSON before they come here, so both sources share this one conversion.
QVariantList choicesOf(const QJsonArray &records)
{
    QVariantList list;
    for (const QJsonValue &record : records) {
        list.append(
            QVariantMap{{QStringLiteral("id"), record[QStringLiteral("id")].toString()},
                        {QStringLiteral("name"), record[QStringLiteral("nameFr")].toString()}});
    }
    return list;
}

} // namespace

// Delegates to the constructor below with the process-wide services. The controller keeps plain
// pointers and does not delete them, so they must outlive it.
PromotionsManagementController::PromotionsManagementController(QObject *parent)
    : PromotionsManagementController(&DatabaseService::instance(), &HttpClientService::instance(),
                                     parent)
{
}

PromotionsManagementController::PromotionsManagementController(DatabaseService *database,
                                                               HttpClientService *client,
                                                               QObject *parent)
    : QObject(parent), m_database(database), m_client(client)
{
}

QString PromotionsManagementController::currency() const
{
    return currencyCode();
}

void PromotionsManagementController::load()
{
    // Each load takes a new number, which makes any kiosk read still under way outdated. This also
    // holds when the new load is local: a late kiosk answer cannot replace the rows just read from
    // the database.
    const quint64 generation = ++m_generation;
    setLoading(true);
    if (m_client->kioskIp().isEmpty()) {
        loadLocal();
        return;
    }
    loadKiosk(generation);
}

void PromotionsManagementController::loadLocal()
{
    // Each row on its own: one unreadable row does not empty the list.
    try {
        acceptRows(m_database->getAllPromotions());
    } catch (const std::exception &error) {
        // A failed read of the promotions is logged and leaves an empty list, and the reading of
        // categories and products below still goes ahead.
        qCWarning(lcApp).noquote() << "Failed to get promotions: " + failureText(error);
        acceptRows({});
    }
    try {
        // Both lists are built in local variables and stored only after both reads worked. If the
        // products fail, the previous categories are kept too, so the two sets of choices stay
        // from the same read.
        QJsonArray categories;
        for (const Category &category : m_database->getCategories())
            categories.append(category.toJson());
        QJsonArray products;
        for (const Product &product : m_database->getAllProducts())
            products.append(product.toJson());
        m_categories = choicesOf(categories);
        m_products = choicesOf(products);
    } catch (const std::exception &error) {
        emit message(QStringLiteral("Error loading data: ") + failureText(error), true);
    }
    m_fromKiosk = false;
    emit promotionsChanged();
    setLoading(false);
}

// Asks the kiosk for promotions, categories and products one after the other, and touches the
// members only when all three answers are in. A failed request does not stop the next ones.
QCoro::Task<> PromotionsManagementController::loadKiosk(quint64 generation)
{
    // The controller can be destroyed while a request is pending. The guard becomes null then, and
    // it is tested before m_generation because reading a member of a destroyed object would be
    // undefined behaviour. The client is copied to a local for the same reason.
    QPointer<PromotionsManagementController> guard(this);
    HttpClientService *client = m_client;
    const KioskPromotionsResult promotions = co_await client->getPromotionsFromKiosk();
    // If load 4 is waiting here when load 5 starts, load 4 resumes, sees 4 against 5 and stops. It
    // leaves the loading flag alone, since load 5 is the one that will clear it.
    if (!guard || generation != m_generation)
        co_return;
    const KioskMenuResult categories = co_await client->getCategoriesFromKiosk();
    if (!guard || generation != m_generation)
        co_return;
    const KioskMenuResult products = co_await client->getAllProductsFromKiosk();
    if (!guard || generation != m_generation)
        co_return;

    // Set even when requests failed: it tells which source was asked, not whether it answered.
    m_fromKiosk = true;
    if (promotions.ok)
        acceptRows(promotions.rows);
    // Data that is not a JSON array converts to an empty array and so gives an empty list of
    // choices.
    if (categories.ok)
        m_categories = choicesOf(categories.data.toArray());
    if (products.ok)
        m_products = choicesOf(products.data.toArray());
    emit promotionsChanged();
    setLoading(false);
    // The lists read keep their previous contents.
    const QString error = !promotions.ok   ? promotions.error
                          : !categories.ok ? categories.error
                                           : products.error;
    // Only the first failure in request order is reported, so a kiosk that is out of reach gives
    // one message instead of three.
    if (!promotions.ok || !categories.ok || !products.ok)
        emit message(QStringLiteral("Error loading data: ") + error, true);
}

// Emits nothing itself. The callers emit promotionsChanged once the promotions and both lists of
// choices are in place.
void PromotionsManagementController::acceptRows(const QList<QVariantMap> &rows)
{
    m_promotions.clear();
    for (const QVariantMap &row : rows)
        m_promotions.append(cardOf(row));
}

// The form for a new promotion, with every field as text. It starts now, ends 30 days later and
// applies to everything. The empty value makes validate() ask for one before the form can be
// saved.
QVariantMap PromotionsManagementController::newForm() const
{
    const QDateTime now = Clock::instance().now();
    return {{QStringLiteral("name"), QString()},
            {QStringLiteral("description"), QString()},
            {QStringLiteral("type"), QStringLiteral("percentage")},
            {QStringLiteral("value"), QString()},
            {QStringLiteral("usageLimit"), QString()},
            {QStringLiteral("scope"), kUniversal},
            {QStringLiteral("productId"), QString()},
            {QStringLiteral("categoryId"), QString()},
            {QStringLiteral("startDate"), iso_time::format(now)},
            {QStringLiteral("endDate"), iso_time::format(now.addDays(30))}};
}

// Turns a card made by cardOf() back into the texts of the form.
QVariantMap PromotionsManagementController::editForm(const QVariantMap &promotion) const
{
    // The shortest text that reads back as the same number, without an exponent. 12.5 stays
    // "12.5", while 10 gives "10" and becomes "10.0" below.
    QString value = QString::number(promotion.value(QStringLiteral("value")).toDouble(), 'f',
                                    QLocale::FloatingPointShortest);
    if (!value.contains(u'.'))
        value += QStringLiteral(".0");
    // The card's -1 for no limit becomes an empty field again, and parseLimit() reads that as no
    // limit, so saving without changes keeps it unlimited.
    const int limit = promotion.value(QStringLiteral("usageLimit")).toInt();
    const QString productId = text(promotion, "productId");
    const QString categoryId = text(promotion, "categoryId");
    return {{QStringLiteral("name"), text(promotion, "name")},
            {QStringLiteral("description"), text(promotion, "description")},
            {QStringLiteral("type"), text(promotion, "typeName")},
            {QStringLiteral("value"), value},
            {QStringLiteral("usageLimit"), limit >= 0 ? QString::number(limit) : QString()},
            {QStringLiteral("scope"), !productId.isEmpty()    ? kProduct
                                      : !categoryId.isEmpty() ? kCategory
                                                              : kUniversal},
            {QStringLiteral("productId"), productId},
            {QStringLiteral("categoryId"), categoryId},
            {QStringLiteral("startDate"), text(promotion, "startDate")},
            {QStringLiteral("endDate"), text(promotion, "endDate")}};
}

// Returns one message for each field in error, and an empty map when the form can be saved. Scope
// errors are stored under "category" and "product", not under the names of the id fields.
QVariantMap PromotionsManagementController::validate(const QVariantMap &form) const
{
    QVariantMap errors;
    const QString required = QStringLiteral("Required");
    if (text(form, "name").isEmpty())
        errors.insert(QStringLiteral("name"), required);
    if (text(form, "description").isEmpty())
        errors.insert(QStringLiteral("description"), required);

    const QString typeName = text(form, "type");
    const QString typed = text(form, "value");
    if (typed.isEmpty()) {
        errors.insert(QStringLiteral("value"), required);
    } else if (const auto value = parseValue(typed); !value) {
        // Reached for a text that is present but not a finite number, including one made of spaces
        // only, which is not empty but has nothing left after trimming.
        errors.insert(QStringLiteral("value"),
                      QStringLiteral("Enter a number, such as 10 or 12.5"));
    } else if (typeName == QLatin1String("percentage") && (*value < 0 || *value > 100)) {
        // Both bounds are allowed: 0 and 100 pass, 100.5 does not. A fixed amount has no upper
        // bound.
        errors.insert(QStringLiteral("value"), QStringLiteral("Enter a percentage from 0 to 100"));
    } else if (typeName == QLatin1String("fixedAmount") && *value < 0) {
        errors.insert(QStringLiteral("value"), QStringLiteral("Enter an amount of 0 or more"));
    }

    // No limit passes as well as 0; the negative test also catches the -1 that parseLimit() gives
    // for unreadable text.
    if (const auto limit = parseLimit(text(form, "usageLimit")); limit && *limit < 0) {
        errors.insert(QStringLiteral("usageLimit"),
                      QStringLiteral("Enter a whole number of 0 or more, or leave it empty"));
    }

    const QString scope = text(form, "scope");
    if (scope == kCategory && text(form, "categoryId").isEmpty())
        errors.insert(QStringLiteral("category"), QStringLiteral("Please select a category"));
    if (scope == kProduct && text(form, "productId").isEmpty())
        errors.insert(QStringLiteral("product"), QStringLiteral("Please select a product"));

    // An end equal to the start is accepted. The order is compared only when both dates could be
    // read, and either problem is reported under "endDate".
    const auto start = iso_time::parse(text(form, "startDate"));
    const auto end = iso_time::parse(text(form, "endDate"));
    if (!start || !end)
        errors.insert(QStringLiteral("endDate"), QStringLiteral("Choose both dates"));
    else if (*end < *start)
        errors.insert(QStringLiteral("endDate"),
                      QStringLiteral("The end date is before the start date"));
    return errors;
}

// An empty id creates a promotion, any other edits that one. The returned map holds form errors
// only: when it is empty the save was attempted or, with a kiosk, merely started, and its result
// comes through message().
QVariantMap PromotionsManagementController::save(const QVariantMap &form, const QString &id)
{
    const QVariantMap errors = validate(form);
    if (!errors.isEmpty())
        return errors;
    if (m_client->kioskIp().isEmpty())
        saveLocal(form, id);
    else
        saveKiosk(form, id);
    return errors;
}

void PromotionsManagementController::saveLocal(const QVariantMap &form, const QString &id)
{
    const QVariantMap fields = fieldsRow(form);
    try {
        if (id.isEmpty()) {
            // The row is read as a Promotion to get typed dates, type and optional ids from the
            // form's columns. The id, active flag and timestamps added here serve that reading
            // only; createPromotion() is not given them.
            const Promotion p = Promotion::fromMap([&] {
                QVariantMap row = fields;
                row.insert(QStringLiteral("id"), QString());
                row.insert(QStringLiteral("is_active"), 1);
                row.insert(QStringLiteral("created_at"), row.value(QStringLiteral("start_date")));
                row.insert(QStringLiteral("updated_at"), row.value(QStringLiteral("start_date")));
                return row;
            }());
            PromotionService service(*m_database);
            service.createPromotion(p.name, p.description, p.type, p.value, p.productId,
                                    p.categoryId, p.startDate, p.endDate, p.usageLimit);
            emit message(QStringLiteral("Promotion created"), false);
        } else {
            // An id with no stored promotion is turned into an error and caught below, so
            // "Promotion updated" is not announced for a record that is gone.
            if (!m_database->getPromotion(id))
                throw sql::DatabaseError(SQLITE_NOTFOUND, QStringLiteral("Promotion not found"));
            QVariantMap row = fields;
            row.insert(QStringLiteral("id"), id);
            row.insert(QStringLiteral("updated_at"), iso_time::format(Clock::instance().now()));
            m_database->updatePromotion(row);
            emit message(QStringLiteral("Promotion updated"), false);
        }
    } catch (const std::exception &error) {
        emit message(QStringLiteral("Error saving promotion: ") + failureText(error), true);
        // No reload after a failure; the lists stay as they were.
        return;
    }
    load();
}

// The parameters are taken by value because the coroutine continues after save() has returned,
// when references to the caller's objects could be dangling.
QCoro::Task<> PromotionsManagementController::saveKiosk(QVariantMap form, QString id)
{
    QPointer<PromotionsManagementController> guard(this);
    HttpClientService *client = m_client;
    QVariantMap row = fieldsRow(form);
    if (id.isEmpty()) {
        // A new promotion with its codes, as the kiosk would make it.
        PromotionService codes(*m_database);
        // The id is made first because the QR code is generated from it. The codes are made on
        // this device, through its own database, and sent with the row.
        const QString newId = makeId(QStringLiteral("promo_"));
        const QString now = iso_time::format(Clock::instance().now());
        row.insert(QStringLiteral("id"), newId);
        row.insert(QStringLiteral("is_active"), 1);
        row.insert(QStringLiteral("barcode"), codes.generateBarcode());
        row.insert(QStringLiteral("qr_code"), codes.generateQRCode(newId));
        row.insert(QStringLiteral("usage_count"), 0);
        row.insert(QStringLiteral("created_at"), now);
        row.insert(QStringLiteral("updated_at"), now);
    } else {
        // An edit sends the form's columns and the id, without codes, active flag or usage count.
        row.insert(QStringLiteral("id"), id);
    }
    addBusy(1);
    // One co_await per statement: g++ 12 mishandles co_await inside a
    // conditional expression.
    KioskPromotionsResult result;
    if (id.isEmpty())
        result = co_await client->createPromotionOnKiosk(row);
    else
        result = co_await client->updatePromotionOnKiosk(row);
    // When the controller is gone, its busy count is gone with it, so there is nothing to lower or
    // report.
    if (!guard)
        co_return;
    addBusy(-1);
    if (!result.ok) {
        emit message(QStringLiteral("Error saving promotion: ") + result.error, true);
        co_return;
    }
    emit message(id.isEmpty() ? QStringLiteral("Promotion created")
                              : QStringLiteral("Promotion updated"),
                 false);
    load();
}

// isActive is the state before the switch. The kiosk is sent the opposite of it, whereas the local
// path passes only the id and leaves the new state to the service.
void PromotionsManagementController::toggle(const QString &id, bool isActive)
{
    if (!m_client->kioskIp().isEmpty()) {
        toggleKiosk(id, isActive);
        return;
    }
    try {
        PromotionService(*m_database).togglePromotionStatus(id);
    } catch (const std::exception &error) {
        emit message(QStringLiteral("Error updating promotion: ") + failureText(error), true);
    }
    // Runs after a failure too, so that the list shows what is stored rather than what was
    // clicked.
    load();
}

QCoro::Task<> PromotionsManagementController::toggleKiosk(QString id, bool isActive)
{
    QPointer<PromotionsManagementController> guard(this);
    HttpClientService *client = m_client;
    addBusy(1);
    const KioskPromotionsResult result = co_await client->setPromotionActiveOnKiosk(id, !isActive);
    if (!guard)
        co_return;
    addBusy(-1);
    if (!result.ok)
        emit message(QStringLiteral("Error updating promotion: ") + result.error, true);
    // The switch shows the stored state again either way.
    load();
}

// Deletes the promotion at its source and reads the lists again whether or not that worked.
void PromotionsManagementController::remove(const QString &id)
{
    if (!m_client->kioskIp().isEmpty()) {
        removeKiosk(id);
        return;
    }
    try {
        PromotionService(*m_database).deletePromotion(id);
        emit message(QStringLiteral("Promotion deleted"), false);
    } catch (const std::exception &error) {
        emit message(QStringLiteral("Error deleting promotion: ") + failureText(error), true);
    }
    load();
}

QCoro::Task<> PromotionsManagementController::removeKiosk(QString id)
{
    QPointer<PromotionsManagementController> guard(this);
    HttpClientService *client = m_client;
    addBusy(1);
    const KioskPromotionsResult result = co_await client->deletePromotionOnKiosk(id);
    if (!guard)
        co_return;
    // Lowered before the result is looked at, so that success and failure both release the busy
    // state.
    addBusy(-1);
    if (result.ok)
        emit message(QStringLiteral("Promotion deleted"), false);
    else
        emit message(QStringLiteral("Error deleting promotion: ") + result.error, true);
    load();
}

// The day part of a stored date for display, such as "2025-03-05"; empty when the text cannot be
// parsed.
QString PromotionsManagementController::dayText(const QString &isoText)
{
    const auto time = iso_time::parse(isoText);
    return time ? time->date().toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

// Counts from the application's clock: 0 is the current day, 30 the day thirty days ahead, and a
// negative number lies in the past.
QString PromotionsManagementController::today(int days)
{
    return Clock::instance().now().date().addDays(days).toString(QStringLiteral("yyyy-MM-dd"));
}

// Turns a chosen day into the date text the form carries. A day that does not exist, such as
// "2025-02-30", gives an empty string. startOfDay() is used because a clock change can make 00:00
// missing in some time zones; it then gives the first moment of that day.
QString PromotionsManagementController::midnight(const QString &day)
{
    const QDate date = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
    return date.isValid() ? iso_time::format(date.startOfDay()) : QString();
}

void PromotionsManagementController::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

// A count instead of a flag, because several kiosk changes can overlap. With two under way it goes
// 0, 1, 2, 1, 0, and busyChanged is emitted only at the first and last step. Each +1 needs its -1
// once the answer is in.
void PromotionsManagementController::addBusy(int delta)
{
    const bool was = isBusy();
    m_busy += delta;
    if (was != isBusy())
        emit busyChanged();
}

} // namespace velmo
