/*
 * Holds one cart, its list model and the applied promotion, and keeps the three in step. Values
 * from screens are first turned into typed records, then add() or a removal changes the cart. Cart
 * knows nothing of the model, so each change to its lines is announced here: begin and end calls
 * around rows that come, go or move, dataChanged after an edit in place. changed() follows once
 * cart and model agree again. The discount and final total are computed from the cart and the
 * promotion row at each read, so nothing has to be refreshed when a line changes.
 */
#include "models/app_state.h"

#include "models/iso_time.h"
#include "models/order.h"
#include "models/promotion.h"
#include "models/record_error.h"
#include "models/record_fields.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <algorithm>

namespace velmo {

namespace {

// A promotion bound: ISO-8601 text as stored, or a date-time given as such.
std::optional<QDateTime> rowTime(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QDateTime>()) {
        const QDateTime time = value.toDateTime();
        return time.isValid() ? std::optional(time) : std::nullopt;
    }
    if (value.metaType() == QMetaType::fromType<QString>())
        return iso_time::parse(value.toString());
    // Any other type, a null or missing column included, gives no time, which applyPromotion()
    // treats as a refusal.
    return std::nullopt;
}

bool isNumber(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<Product> productFromValue(const QVariant &value)
{
    // A typed Product is returned as it is; the checks below concern maps only.
    if (value.metaType() == QMetaType::fromType<Product>())
        return value.value<Product>();
    if (!value.canConvert<QVariantMap>())
        return std::nullopt;
    const QVariantMap map = value.toMap();
    const QVariant price = map.value(QStringLiteral("price"));
    Product product;
    product.id = map.value(QStringLiteral("id")).toString();
    if (product.id.isEmpty() || !isNumber(price))
        return std::nullopt;
    product.nameFr = map.value(QStringLiteral("nameFr")).toString();
    product.nameEn = map.value(QStringLiteral("nameEn")).toString();
    product.nameAr = map.value(QStringLiteral("nameAr")).toString();
    product.descriptionFr = map.value(QStringLiteral("descriptionFr")).toString();
    product.descriptionEn = map.value(QStringLiteral("descriptionEn")).toString();
    product.descriptionAr = map.value(QStringLiteral("descriptionAr")).toString();
    product.price = price.toDouble();
    product.imageUrl = map.value(QStringLiteral("imageUrl")).toString();
    product.categoryId = map.value(QStringLiteral("categoryId")).toString();
    // A map that leaves this field out describes an available product.
    product.isAvailable = map.value(QStringLiteral("isAvailable"), true).toBool();
    try {
        const QVariant groups = map.value(QStringLiteral("optionGroups"));
        // Absent and null both leave the list as a new Product has it. Only a value that is
        // present gets parsed, and that parsing may throw RecordError, caught below.
        if (groups.isValid() && !groups.isNull())
            product.optionGroups = OptionGroup::listFromJson(QJsonValue::fromVariant(groups));
        const QVariant allergens = map.value(QStringLiteral("allergens"));
        if (allergens.isValid() && !allergens.isNull())
            product.allergens = allergensFromJson(QJsonValue::fromVariant(allergens));
    } catch (const RecordError &error) {
        qCWarning(lcApp) << "Product" << product.id << "not read:" << error.what();
        return std::nullopt;
    }
    return product;
}

// One unreadable option gives up the whole list, so a line is not added with fewer options than
// were chosen. An empty input gives an empty list, which is not the same as none.
std::optional<QList<ChosenOption>> chosenOptionsFromValue(const QVariantList &options)
{
    QList<ChosenOption> chosen;
    try {
        for (const QVariant &option : options) {
            if (option.metaType() == QMetaType::fromType<ChosenOption>())
                chosen.append(option.value<ChosenOption>());
            else if (option.canConvert<QVariantMap>())
                chosen.append(ChosenOption::fromJson(QJsonObject::fromVariantMap(option.toMap())));
            else
                return std::nullopt;
        }
    } catch (const RecordError &error) {
        qCWarning(lcApp) << "Options not read:" << error.what();
        return std::nullopt;
    }
    return chosen;
}

// The model keeps a reference to m_cart, which is declared before m_model and so already exists
// here. As a child of this object, the model is deleted with it.
AppState::AppState(QObject *parent) : QObject(parent), m_model(new CartModel(m_cart, this)) {}

QVariant AppState::appliedPromotionValue() const
{
    // A null pointer value reaches QML as null; an invalid QVariant would arrive as undefined.
    return m_promotion ? QVariant(*m_promotion) : QVariant::fromValue(nullptr);
}

// Looks for the line before changing the cart, because a Qt model must announce a new row before
// it exists. The lookup is the one Cart::addItem() makes itself, so both agree on whether the
// addition merges or appends.
bool AppState::add(const Product &product, int quantity, const QList<ChosenOption> &options)
{
    const qsizetype index = m_cart.indexOf(product.id, options);
    if (index >= 0) {
        // The cart refuses a quantity below 1 or a sum beyond int. Nothing has been announced to
        // the model yet, so returning here leaves both unchanged.
        if (!m_cart.addItem(product, quantity, options)) {
            qCWarning(lcApp) << "Quantity refused, nothing added to the cart:" << quantity;
            return false;
        }
        const QModelIndex changedLine = m_model->index(int(index));
        emit m_model->dataChanged(changedLine, changedLine,
                                  {CartModel::QuantityRole, CartModel::LineTotalRole});
        return true;
    }
    // Must come before beginInsertRows(): the cart would refuse this quantity, and the model would
    // have announced a row that never arrives.
    if (quantity < 1) {
        qCWarning(lcApp) << "Quantity refused, nothing added to the cart:" << quantity;
        return false;
    }
    // A new line is appended, so its row is the current count: with 3 lines (rows 0 to 2) it
    // becomes row 3.
    const int row = int(m_cart.lineCount());
    m_model->beginInsertRows({}, row, row);
    m_cart.addItem(product, quantity, options);
    m_model->endInsertRows();
    return true;
}

bool AppState::addToCart(const Product &product, int quantity, const QList<ChosenOption> &options)
{
    if (!add(product, quantity, options))
        return false;
    // Emitted here and not in add(), so that replaceOne() can combine an addition and a removal
    // under a single notification.
    emit changed();
    return true;
}

bool AppState::addToCart(const QVariant &product, int quantity)
{
    return addToCart(product, quantity, QVariantList());
}

// Turns screen values into a checked product and options without touching the cart, so callers can
// refuse before anything has changed.
std::optional<std::pair<Product, QList<ChosenOption>>>
AppState::screenLine(const QVariant &product, const QVariantList &options) const
{
    const std::optional<Product> record = productFromValue(product);
    if (!record) {
        qCWarning(lcApp) << "Not a product, nothing added to the cart:" << product;
        return std::nullopt;
    }
    const std::optional<QList<ChosenOption>> chosen = chosenOptionsFromValue(options);
    if (!chosen)
        return std::nullopt;
    if (!record->optionGroups.isEmpty()) {
        if (const auto problem = option_rules::selectionProblem(*record, *chosen)) {
            qCWarning(lcApp) << "Options refused, nothing added to the cart:" << *problem;
            return std::nullopt;
        }
    }
    return std::pair(*record, *chosen);
}

bool AppState::addToCart(const QVariant &product, int quantity, const QVariantList &options)
{
    const auto line = screenLine(product, options);
    return line && addToCart(line->first, quantity, line->second);
}

void AppState::removeFromCart(const QString &productId)
{
    // One line of the product is removed as a row; several (the product
    // with other options) reset the model.
    const qsizetype first = m_cart.indexOf(productId);
    // The lines are counted first because beginRemoveRows() takes one contiguous range, and lines
    // of one product may lie apart: in burger, cola, burger the two matches are rows 0 and 2.
    qsizetype matching = 0;
    for (qsizetype i = 0; i < m_cart.lineCount(); ++i)
        matching += m_cart.line(i).product.id == productId ? 1 : 0;
    if (matching == 1) {
        m_model->beginRemoveRows({}, int(first), int(first));
        m_cart.removeItem(productId);
        m_model->endRemoveRows();
    } else if (matching > 1) {
        m_model->beginResetModel();
        m_cart.removeItem(productId);
        m_model->endResetModel();
    }
    emit changed();
}

void AppState::removeLine(int row)
{
    if (row < 0 || row >= m_cart.lineCount())
        return;
    m_model->beginRemoveRows({}, row, row);
    m_cart.removeLine(row);
    m_model->endRemoveRows();
    emit changed();
}

bool AppState::setLineQuantity(int row, int quantity)
{
    if (row < 0 || row >= m_cart.lineCount())
        return false;
    // Handled before any move is announced, since Cart::changeQuantity() refuses quantities below
    // 1. removeLine() sends its own notifications.
    if (quantity < 1) {
        removeLine(row);
        return true;
    }
    const int last = int(m_cart.lineCount()) - 1;
    // Qt counts the destination as the row to insert before, in the order before the move: with 3
    // lines, row 0 goes to 3, not 2. The last line already stands there, and beginMoveRows()
    // rejects a move onto its own place, so begin and end are both skipped for it.
    if (row != last)
        m_model->beginMoveRows({}, row, row, {}, last + 1);
    m_cart.changeQuantity(row, quantity);
    if (row != last)
        m_model->endMoveRows();
    // Moved or not, the line is now the last one. The move alone does not tell views that its
    // quantity and total differ.
    const QModelIndex moved = m_model->index(last);
    emit m_model->dataChanged(moved, moved, {CartModel::QuantityRole, CartModel::LineTotalRole});
    emit changed();
    return true;
}

bool AppState::replaceOne(const QString &lineKey, const QVariant &product, int quantity,
                          const QVariantList &options)
{
    const qsizetype index = m_cart.indexOfKey(lineKey);
    const auto line = screenLine(product, options);
    // The index is tested before it is used to read the line. The same product is refused too, so
    // the addition cannot merge into the very line a piece is taken from.
    if (index < 0 || !line || line->first.id == m_cart.line(index).product.id)
        return false;
    // The addition first: it appends or grows another line, so the line
    // to take from stays where it is.
    if (!add(line->first, quantity, line->second))
        return false;
    // Follows the same split as Cart::takeOne(), because the model has to know beforehand whether
    // the row will go. From 3 pieces the line stays with 2; from 1 piece the row is removed.
    if (m_cart.line(index).quantity > 1) {
        m_cart.takeOne(index);
        const QModelIndex changedLine = m_model->index(int(index));
        emit m_model->dataChanged(changedLine, changedLine,
                                  {CartModel::QuantityRole, CartModel::LineTotalRole});
    } else {
        m_model->beginRemoveRows({}, int(index), int(index));
        m_cart.takeOne(index);
        m_model->endRemoveRows();
    }
    emit changed();
    return true;
}

void AppState::clearCart()
{
    m_model->beginResetModel();
    m_cart.clear();
    m_model->endResetModel();
    // Cleared before changed(), so that screens reading back see the empty cart and no promotion
    // together.
    m_promotion.reset();
    emit changed();
}

bool AppState::applyPromotion(const QVariantMap &row)
{
    // Read once, so that both bounds are compared with the same moment.
    const QDateTime now = Clock::instance().now();
    const std::optional<QDateTime> start = rowTime(row.value(QStringLiteral("start_date")));
    const std::optional<QDateTime> end = rowTime(row.value(QStringLiteral("end_date")));
    if (!start || !end) {
        // A row whose dates cannot be read has no period in which it applies.
        qCWarning(lcApp) << "Promotion refused, unreadable dates:"
                         << row.value(QStringLiteral("id")).toString();
        return false;
    }
    if (now < *start)
        return false;
    if (now > *end)
        return false;
    if (!fields::rowFlag(row, QStringLiteral("is_active")))
        return false;
    const QVariant limit = row.value(QStringLiteral("usage_limit"));
    // A null or missing limit means no cap. With a limit of 100, a count of 99 still passes and
    // 100 is refused.
    if (!limit.isNull()) {
        const QVariant count = row.value(QStringLiteral("usage_count"));
        const double used = count.isNull() ? 0.0 : count.toDouble();
        if (used >= limit.toDouble())
            return false;
    }
    // The whole row is kept, as getDiscountAmount() reads its product, category, type and value
    // columns later.
    m_promotion = row;
    emit changed();
    return true;
}

double AppState::getDiscountAmount() const
{
    if (!m_promotion)
        return 0.0;
    const QVariantMap &row = *m_promotion;

    // Adds up whole line totals, so quantities and option supplements count towards the base.
    const auto sumOf = [this](auto belongs) {
        double sum = 0.0;
        for (qsizetype i = 0; i < m_cart.lineCount(); ++i) {
            const CartItem &item = m_cart.line(i);
            if (belongs(item.product))
                sum += item.totalPrice();
        }
        return sum;
    };

    double base = 0.0;
    const QVariant productId = row.value(QStringLiteral("product_id"));
    const QVariant categoryId = row.value(QStringLiteral("category_id"));
    // The product takes precedence over the category when both are set. If no line matches, the
    // base is 0 and so is the discount.
    if (!productId.isNull()) {
        const QString id = productId.toString();
        base = sumOf([&id](const Product &p) { return p.id == id; });
    } else if (!categoryId.isNull()) {
        const QString id = categoryId.toString();
        base = sumOf([&id](const Product &p) { return p.categoryId == id; });
    } else {
        base = m_cart.totalPrice();
    }

    const QString type = row.value(QStringLiteral("type")).toString();
    const QVariant rawValue = row.value(QStringLiteral("value"));
    // applyPromotion() does not look at the value, so a row can be held as the applied promotion
    // and still give 0 here.
    if (promotionValueError(type, rawValue))
        return 0.0;
    const double value = rawValue.toDouble();
    double discount = 0.0;
    // On a base of 15.00, a percentage of 20 gives 3.00. A fixedAmount of 5 on a base of 3.50
    // gives 3.50.
    if (type == QLatin1String("percentage"))
        discount = base * value / 100.0;
    else if (type == QLatin1String("fixedAmount"))
        discount = std::min(value, base);
    // Whatever the base (lines of negative price included), the discount
    // stays within 0 and what the cart costs.
    return std::clamp(discount, 0.0, std::max(0.0, m_cart.totalPrice()));
}

double AppState::finalTotal() const
{
    return std::max(0.0, m_cart.totalPrice() - getDiscountAmount());
}

void AppState::setServiceMode(const QString &mode)
{
    if (!mode.isEmpty() && !serviceModeFromName(mode)) {
        qCWarning(lcApp) << "Not a service mode, kept" << m_serviceMode << ":" << mode;
        return;
    }
    // Setting the current mode again stays silent, so a screen that writes back what it has just
    // read does not cause another round of updates.
    if (mode == m_serviceMode)
        return;
    m_serviceMode = mode;
    emit changed();
}

} // namespace velmo
