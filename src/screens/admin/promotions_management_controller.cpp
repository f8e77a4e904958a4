/*
 * Backs the administration of promotions: it reads promotions, categories and products from
 * StaffData, turns them into maps for the view, and writes changes back. load() starts a numbered
 * loadData(), which gives up as soon as a newer one has started. The view gets a form from
 * newForm() or editForm() and hands it to save(), which validates it and starts create() or
 * update() only when there are no errors. Writes run as coroutines, count themselves through
 * addBusy(), report through message(), and read everything again after a success. Toggling and
 * removing also read again after a refusal.
 */
#include "screens/admin/promotions_management_controller.h"

#include "models/iso_time.h"
#include "models/money.h"
#include "models/promotion.h"
#include "platform/clock.h"
#include "services/staff/staff_data.h"
#include "services/staff/staff_data_service.h"

#include <QLocale>
#include <cmath>

namespace velmo {

namespace {

const QString kUniversal = QStringLiteral("universal");
const QString kCategory = QStringLiteral("category");
const QString kProduct = QStringLiteral("product");

// A missing key gives an empty string, so the form checks treat absent and empty alike.
QString text(const QVariantMap &map, const char *key)
{
    return map.value(QLatin1String(key)).toString();
}

// "3/100", or "3" without a limit.
QString usageText(int count, const std::optional<int> &limit)
{
    return limit ? QStringLiteral("%1/%2").arg(count).arg(*limit) : QString::number(count);
}

// The card of a promotion. One whose stored row could not be read whole
// keeps what could be read and is shown as invalid.
QVariantMap cardOf(const Promotion &p)
{
    // isValid() is consulted only for a row that was read whole; a partly read one is shown as
    // invalid whatever its remaining fields say.
    const bool readable = p.readError.isEmpty();
    // Absent optional values become plain ones: an empty string for ids and codes, -1 for the
    // usage limit. editForm() relies on both when it turns a card back into a form. The dates are
    // written as ISO text, which the form's checks parse again.
    return {{QStringLiteral("id"), p.id},
            {QStringLiteral("name"), p.name},
            {QStringLiteral("description"), p.description},
            {QStringLiteral("typeName"), p.typeName()},
            {QStringLiteral("value"), p.value},
            {QStringLiteral("valueText"), p.valueText()},
            {QStringLiteral("scopeText"), p.scopeText()},
            {QStringLiteral("isValid"), readable && p.isValid()},
            {QStringLiteral("isActive"), p.isActive},
            {QStringLiteral("productId"), p.productId.value_or(QString())},
            {QStringLiteral("categoryId"), p.categoryId.value_or(QString())},
            {QStringLiteral("startDate"), iso_time::format(p.startDate)},
            {QStringLiteral("endDate"), iso_time::format(p.endDate)},
            {QStringLiteral("code"), p.code.value_or(QString())},
            {QStringLiteral("barcode"), p.barcode.value_or(QString())},
            {QStringLiteral("qrCode"), p.qrCode.value_or(QString())},
            {QStringLiteral("usageLimit"), p.usageLimit.value_or(-1)},
            {QStringLiteral("usageCount"), p.usageCount},
            {QStringLiteral("usageText"), usageText(p.usageCount, p.usageLimit)},
            {QStringLiteral("statusText"),
             p.isActive ? QStringLiteral("Active") : QStringLiteral("Inactive")},
            {QStringLiteral("readable"), readable}};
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
std::optional<int> parseLimit(const QString &typed)
{
    if (typed.trimmed().isEmpty())
        return std::nullopt;
    // The three outcomes stay distinct: "" is no limit, "50" is 50, and "2.5" or "abc" is -1,
    // which validate() refuses together with negative numbers typed as such.
    bool ok = false;
    const int limit = typed.trimmed().toInt(&ok);
    if (!ok)
        return -1;
    return limit;
}

QDate dayOf(const QString &day)
{
    // Text in any other form gives an invalid date, which startOfDay() and endOfDay() turn into an
    // empty string.
    return QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
}

// Works for any record with an `id` and a `nameFr`; here it serves both categories and products.
template <typename Record> QVariantList choicesOf(const QList<Record> &records)
{
    QVariantList list;
    for (const Record &record : records)
        list.append(QVariantMap{{QStringLiteral("id"), record.id},
                                {QStringLiteral("name"), record.nameFr}});
    return list;
}

} // namespace

const QString PromotionsManagementController::kUnreachableText =
    QStringLiteral("Borne injoignable : rien n'a été enregistré");

PromotionsManagementController::PromotionsManagementController(QObject *parent)
    : PromotionsManagementController(&StaffDataService::instance(), parent)
{
}

PromotionsManagementController::PromotionsManagementController(StaffData *data, QObject *parent)
    : QObject(parent), m_data(data)
{
    // Another kiosk, or a kiosk given at last: what is shown is read again.
    connect(m_data, &StaffData::sourceChanged, this,
            &PromotionsManagementController::sourceChanged);
}

void PromotionsManagementController::sourceChanged()
{
    // The choices are emptied as well as the promotions, since their ids come from the previous
    // source. The load() below raises the generation, so a read still under way on that source is
    // dropped.
    m_promotions.clear();
    m_categories.clear();
    m_products.clear();
    m_loadError.clear();
    emit promotionsChanged();
    load();
}

bool PromotionsManagementController::isLocalData() const
{
    return m_data && m_data->isLocal();
}

QString PromotionsManagementController::currency() const
{
    return currencyCode();
}

void PromotionsManagementController::load()
{
    // The returned task is not kept: the coroutine runs at once up to its first wait and goes on
    // by itself afterwards.
    loadData(++m_generation);
}

QCoro::Task<> PromotionsManagementController::loadData(quint64 generation)
{
    // The controller or its data may be destroyed while a reply is awaited, so both are tested
    // after each of the three waits, before any member is touched. The generation test drops a
    // read that a newer load() has overtaken; that newer read then also ends the loading state.
    QPointer<PromotionsManagementController> guard(this);
    QPointer<StaffData> data = m_data;
    setLoading(true);
    const StaffResult<QList<Promotion>> promotions = co_await data->promotions();
    if (!guard || !data || generation != m_generation)
        co_return;
    // The lists are read one after the other, and nothing is stored until all three replies are
    // in, so the view never gets promotions from one read beside choices from another that was
    // abandoned halfway.
    const StaffResult<QList<Category>> categories = co_await data->categories();
    if (!guard || !data || generation != m_generation)
        co_return;
    const StaffResult<QList<Product>> products = co_await data->products();
    if (!guard || !data || generation != m_generation)
        co_return;

    // A list that could not be read keeps what it showed.
    if (promotions.ok()) {
        m_promotions.clear();
        for (const Promotion &promotion : promotions.value)
            m_promotions.append(cardOf(promotion));
        m_loadError.clear();
    } else if (promotions.isUnreachable()) {
        m_loadError = QStringLiteral("The kiosk did not answer: nothing was read.");
    } else {
        m_loadError = QStringLiteral("Error loading data: ") + promotions.reason;
    }
    // Each list is replaced on its own success, so failed categories do not hold back products
    // that were read.
    if (categories.ok())
        m_categories = choicesOf(categories.value);
    if (products.ok())
        m_products = choicesOf(products.value);
    emit promotionsChanged();
    setLoading(false);

    // One unanswered read out of three is enough to report the kiosk as not reached. A refusal
    // does not count as such, and local data reports nothing.
    const bool unreachable =
        promotions.isUnreachable() || categories.isUnreachable() || products.isUnreachable();
    if (!data->isLocal())
        emit kioskRead(!unreachable);
    // An empty list says why by itself (loadError); a list kept on screen
    // gets a message.
    const bool listSaysIt = !promotions.ok() && m_promotions.isEmpty();
    // The casts give the three result types a common base so that one loop can go over them. It
    // stops at the first failure, so a kiosk that answers none of the reads causes one message at
    // most, not three.
    for (const StaffReply *reply : {static_cast<const StaffReply *>(&promotions),
                                    static_cast<const StaffReply *>(&categories),
                                    static_cast<const StaffReply *>(&products)}) {
        if (!reply->ok()) {
            if (!listSaysIt)
                emit message(QStringLiteral("Error loading data: ") + reply->reason, true);
            break;
        }
    }
}

QVariantMap PromotionsManagementController::newForm() const
{
    // The value and the limit start empty rather than at 0: validate() then asks for a value,
    // while an empty limit is accepted as no limit. The period runs from the start of today to the
    // end of the day 30 days later.
    return {{QStringLiteral("name"), QString()},
            {QStringLiteral("description"), QString()},
            {QStringLiteral("type"), QStringLiteral("percentage")},
            {QStringLiteral("value"), QString()},
            {QStringLiteral("usageLimit"), QString()},
            {QStringLiteral("scope"), kUniversal},
            {QStringLiteral("productId"), QString()},
            {QStringLiteral("categoryId"), QString()},
            {QStringLiteral("startDate"), startOfDay(today(0))},
            {QStringLiteral("endDate"), endOfDay(today(30))}};
}

QVariantMap PromotionsManagementController::editForm(const QVariantMap &promotion) const
{
    // The 'f' format avoids exponents, and the shortest form avoids digits that come only from
    // binary rounding. A whole number gets a decimal part below: 10 becomes "10.0", while 12.5
    // stays "12.5".
    QString value = QString::number(promotion.value(QStringLiteral("value")).toDouble(), 'f',
                                    QLocale::FloatingPointShortest);
    if (!value.contains(u'.'))
        value += QStringLiteral(".0");
    // Expects a card made by cardOf(), where -1 means no limit and becomes an empty field. A limit
    // of 0 is a real one and is shown as "0".
    const int limit = promotion.value(QStringLiteral("usageLimit")).toInt();
    const QString productId = text(promotion, "productId");
    const QString categoryId = text(promotion, "categoryId");
    // The scope is not stored on the card but derived from its ids. A product id wins over a
    // category id, and with neither the promotion is universal.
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

QVariantMap PromotionsManagementController::validate(const QVariantMap &form) const
{
    // Keyed by the field that shows the error, so an empty map means that the form can be saved.
    // The keys for a missing choice are "category" and "product", not the names of the id fields
    // in the form.
    QVariantMap errors;
    const QString required = QStringLiteral("Required");
    if (text(form, "name").isEmpty())
        errors.insert(QStringLiteral("name"), required);
    if (text(form, "description").isEmpty())
        errors.insert(QStringLiteral("description"), required);

    const QString typeName = text(form, "type");
    const QString typed = text(form, "value");
    // The tests go from general to specific, and only the first that fails is reported. The range
    // depends on the type: 100 passes as a percentage and 100.5 does not, while a fixed amount of
    // 100.5 passes.
    if (typed.isEmpty()) {
        errors.insert(QStringLiteral("value"), required);
    } else if (const auto value = parseValue(typed); !value) {
        errors.insert(QStringLiteral("value"),
                      QStringLiteral("Enter a number, such as 10 or 12.5"));
    } else if (typeName == QLatin1String("percentage") && (*value < 0 || *value > 100)) {
        errors.insert(QStringLiteral("value"), QStringLiteral("Enter a percentage from 0 to 100"));
    } else if (typeName == QLatin1String("fixedAmount") && *value < 0) {
        errors.insert(QStringLiteral("value"), QStringLiteral("Enter an amount of 0 or more"));
    }

    // No limit passes, and so does 0. A negative result covers both a negative number and text
    // that is not a whole number.
    if (const auto limit = parseLimit(text(form, "usageLimit")); limit && *limit < 0) {
        errors.insert(QStringLiteral("usageLimit"),
                      QStringLiteral("Enter a whole number of 0 or more, or leave it empty"));
    }

    const QString scope = text(form, "scope");
    if (scope == kCategory && text(form, "categoryId").isEmpty())
        errors.insert(QStringLiteral("category"), QStringLiteral("Please select a category"));
    if (scope == kProduct && text(form, "productId").isEmpty())
        errors.insert(QStringLiteral("product"), QStringLiteral("Please select a product"));

    // Any date error is filed under "endDate", even when the start date is the one missing. Equal
    // times are accepted.
    const auto start = iso_time::parse(text(form, "startDate"));
    const auto end = iso_time::parse(text(form, "endDate"));
    if (!start || !end)
        errors.insert(QStringLiteral("endDate"), QStringLiteral("Choose both dates"));
    else if (*end < *start)
        errors.insert(QStringLiteral("endDate"),
                      QStringLiteral("The end date must be on or after the start date"));
    return errors;
}

// Meant for a form that validate() has accepted. The fallbacks below only give each field a
// defined value; they report nothing.
Promotion PromotionsManagementController::promotionOf(const QVariantMap &form)
{
    Promotion p;
    p.name = text(form, "name");
    p.description = text(form, "description");
    p.type = promotionTypeFromName(text(form, "type")).value_or(PromotionType::percentage);
    p.value = parseValue(text(form, "value")).value_or(0.0);
    // Only the id that the scope calls for is copied, so a product chosen before switching to a
    // category or to universal does not end up in the promotion.
    const QString scope = text(form, "scope");
    if (scope == kProduct)
        p.productId = text(form, "productId");
    else if (scope == kCategory)
        p.categoryId = text(form, "categoryId");
    p.startDate = iso_time::parse(text(form, "startDate")).value_or(QDateTime());
    p.endDate = iso_time::parse(text(form, "endDate")).value_or(QDateTime());
    p.usageLimit = parseLimit(text(form, "usageLimit"));
    p.isActive = true;
    return p;
}

QVariantMap PromotionsManagementController::save(const QVariantMap &form, const QString &id)
{
    // An empty map tells the caller that the write has started, not that it succeeded; the outcome
    // comes later through message().
    const QVariantMap errors = validate(form);
    if (!errors.isEmpty())
        return errors;
    if (id.isEmpty())
        create(form);
    else
        update(form, id);
    return errors;
}

// Returns true when the reply was a failure and has been reported, so callers can stop there. The
// prefix is used only for a refusal, because an unreachable kiosk has one fixed text. The flag
// given to message() is true for an error.
bool PromotionsManagementController::reportFailure(const StaffReply &reply, const QString &prefix)
{
    if (reply.ok())
        return false;
    if (reply.isUnreachable())
        emit message(kUnreachableText, true);
    else
        emit message(prefix + reply.reason, true);
    return true;
}

// The form is taken by value: the coroutine goes on after save() has returned, when a reference to
// the caller's map could dangle.
QCoro::Task<> PromotionsManagementController::create(QVariantMap form)
{
    QPointer<PromotionsManagementController> guard(this);
    QPointer<StaffData> data = m_data;
    addBusy(1);
    const StaffResult<Promotion> result = co_await data->createPromotion(promotionOf(form));
    if (!guard)
        co_return;
    // Comes before the failure test, so that the count goes down on both outcomes.
    addBusy(-1);
    if (reportFailure(result, QStringLiteral("Error saving promotion: ")))
        co_return;
    // The code comes from the promotion returned by the store, since the form has none. Without
    // one the message leaves it out.
    const QString code = result.value.code.value_or(QString());
    emit message(code.isEmpty() ? QStringLiteral("Promotion created")
                                : QStringLiteral("Promotion created, code ") + code,
                 false);
    load();
}

QCoro::Task<> PromotionsManagementController::update(QVariantMap form, QString id)
{
    QPointer<PromotionsManagementController> guard(this);
    QPointer<StaffData> data = m_data;
    Promotion promotion = promotionOf(form);
    // The form carries no id, so it is set here to tell the store which promotion to replace.
    promotion.id = id;
    addBusy(1);
    const StaffReply reply = co_await data->updatePromotion(promotion);
    if (!guard)
        co_return;
    addBusy(-1);
    if (reportFailure(reply, QStringLiteral("Error saving promotion: ")))
        co_return;
    emit message(QStringLiteral("Promotion updated"), false);
    load();
}

void PromotionsManagementController::toggle(const QString &id, bool isActive)
{
    // `isActive` is the state shown at the moment of the call, so the opposite is what gets
    // requested: true sends false.
    toggleTask(id, !isActive);
}

QCoro::Task<> PromotionsManagementController::toggleTask(QString id, bool active)
{
    QPointer<PromotionsManagementController> guard(this);
    QPointer<StaffData> data = m_data;
    addBusy(1);
    const StaffReply reply = co_await data->setPromotionActive(id, active);
    if (!guard)
        co_return;
    addBusy(-1);
    reportFailure(reply, QStringLiteral("Error updating promotion: "));
    // The switch shows the shown state again by itself; what the store
    // holds is read again unless it cannot be reached.
    if (!reply.isUnreachable())
        load();
}

void PromotionsManagementController::remove(const QString &id)
{
    removeTask(id);
}

QCoro::Task<> PromotionsManagementController::removeTask(QString id)
{
    QPointer<PromotionsManagementController> guard(this);
    QPointer<StaffData> data = m_data;
    addBusy(1);
    const StaffReply reply = co_await data->deletePromotion(id);
    if (!guard)
        co_return;
    addBusy(-1);
    // Success is announced only if no failure was reported. The list is read again even after a
    // refusal, as the promotion may have changed or gone in the meantime.
    if (!reportFailure(reply, QStringLiteral("Error deleting promotion: ")))
        emit message(QStringLiteral("Promotion deleted"), false);
    if (!reply.isUnreachable())
        load();
}

QString PromotionsManagementController::dayText(const QString &isoText)
{
    // Text that cannot be parsed gives an empty day instead of an error.
    const auto time = iso_time::parse(isoText);
    return time ? time->date().toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QString PromotionsManagementController::today(int days)
{
    // Takes the time from the application's Clock, not straight from the system, so the default
    // period follows whatever that clock says. `days` is an offset, with 0 for today.
    return Clock::instance().now().date().addDays(days).toString(QStringLiteral("yyyy-MM-dd"));
}

QString PromotionsManagementController::startOfDay(const QString &day)
{
    // Together with endOfDay() this turns two picked days into a period that covers both in full.
    // The same day picked twice is therefore valid, as its end comes after its start.
    const QDate date = dayOf(day);
    return date.isValid() ? iso_time::format(date.startOfDay()) : QString();
}

QString PromotionsManagementController::endOfDay(const QString &day)
{
    const QDate date = dayOf(day);
    return date.isValid() ? iso_time::format(date.endOfDay()) : QString();
}

void PromotionsManagementController::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

void PromotionsManagementController::addBusy(int delta)
{
    // The state is compared before and after the change, so the signal follows isBusy() and not
    // each step of the count when writes overlap.
    const bool was = isBusy();
    m_busy += delta;
    if (was != isBusy())
        emit busyChanged();
}

} // namespace velmo
