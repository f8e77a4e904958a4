/*
 * Reads and edits the menu's categories and products, on the kiosk when the client has its address
 * and in the local database otherwise. Public calls check the typed text, build a record and start
 * a coroutine, which settles the picture first, then writes, and on success announces the result
 * and reads the whole menu again. Failures from either side end as one error notice. Since the
 * controller can be deleted while a coroutine waits, each one that uses members after a wait holds
 * a guarded pointer and tests it first.
 */
#include "screens/admin/menu_management_controller.h"

#include "models/category.h"
#include "models/product.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "services/database/database_service.h"
#include "services/network/http_client_service.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <cmath>
#include <exception>

namespace velmo {

namespace {

// Put by fail() before texts from the kiosk, the database and the picture checks alike.
const QString kErrorPrefix = QStringLiteral("Erreur: ");

// The content type of picture bytes by what they decode as; empty when they
// are no picture the kiosk takes.
QByteArray pictureContentType(const QByteArray &bytes)
{
    // The buffer takes its data before it is opened, because QBuffer ignores setData() while open.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // No format is set on the reader, so it is found from the content; a file name plays no part.
    const QByteArray format = reader.format().toLower();
    static const QList<std::pair<QByteArray, QByteArray>> types = {
        {"png", "image/png"}, {"jpeg", "image/jpeg"}, {"webp", "image/webp"},
        {"gif", "image/gif"}, {"bmp", "image/bmp"},
    };
    for (const auto &[name, type] : types) {
        // A matching format only shows that the start of the bytes looks right. The full decode
        // refuses a truncated or damaged picture that yields no image.
        if (format == name)
            return reader.read().isNull() ? QByteArray() : type;
    }
    return {};
}

} // namespace

MenuManagementController::MenuManagementController(QObject *parent)
    : MenuManagementController(nullptr, nullptr, parent)
{
}

MenuManagementController::MenuManagementController(DatabaseService *database,
                                                   HttpClientService *client, QObject *parent)
    : QObject(parent), m_database(database), m_client(client)
{
    // this-> is needed because the parameter hides the accessor of the same name. The parameter
    // may be null, while the accessor then gives the process-wide client.
    connect(&this->client(), &HttpClientService::kioskIpChanged, this,
            &MenuManagementController::onKioskChanged);
}

DatabaseService &MenuManagementController::database() const
{
    // Resolved at each use, so the default constructor does not touch the process-wide database.
    return m_database ? *m_database : DatabaseService::instance();
}

HttpClientService &MenuManagementController::client() const
{
    return m_client ? *m_client : HttpClientService::instance();
}

bool MenuManagementController::isOnKiosk() const
{
    return !client().kioskIp().isEmpty();
}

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
    // The pattern does not bound the size: "1e999" matches but overflows, and is refused here.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

int MenuManagementController::sortOrderFromText(const QString &text)
{
    static const QRegularExpression whole(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
    // Text that is no whole number falls back to 1 instead of failing: "" and "2.5" both give 1,
    // "-3" stays -3.
    if (!whole.match(text).hasMatch())
        return 1;
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // Digits beyond the range of int, such as "99999999999", also give 1.
    return ok ? value : 1;
}

QString MenuManagementController::localPath(const QUrl &url)
{
    // A file URL becomes a path that QFile can open; other URLs keep their full text.
    return url.isLocalFile() ? url.toLocalFile() : url.toString();
}

QUrl MenuManagementController::remotePicture(const QString &imageUrl) const
{
    // Without a kiosk there is no host to resolve the path against, so the URL is empty.
    return isOnKiosk() ? client().kioskPictureUrl(imageUrl) : QUrl();
}

void MenuManagementController::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

void MenuManagementController::changeBusy(int delta)
{
    // m_busy is a count because saves and changes can overlap. Comparing isBusy() before and after
    // signals only when its answer changes. Each +1 needs its -1, or the count stays raised.
    const bool before = isBusy();
    m_busy += delta;
    if (before != isBusy())
        emit busyChanged();
}

void MenuManagementController::fail(const QString &error)
{
    emit notice(kErrorPrefix + error, QStringLiteral("error"));
}

QString MenuManagementController::newId(const QString &prefix) const
{
    // The prefix is followed by the milliseconds since the epoch, as in "prod_1700000000000".
    return prefix + QString::number(Clock::instance().msecsSinceEpoch());
}

QVariantMap MenuManagementController::findRecord(const QVariantList &list, const QString &id)
{
    for (const QVariant &entry : list) {
        const QVariantMap record = entry.toMap();
        if (record.value(QStringLiteral("id")).toString() == id)
            return record;
    }
    // An unknown id gives an empty map, so a lookup in it yields an empty text; a new record thus
    // has no current picture.
    return {};
}

void MenuManagementController::loadData()
{
    // The returned task is dropped on purpose: a QCoro task starts at once, runs to its first wait
    // within this call and goes on by itself afterwards.
    _loadData();
}

QCoro::Task<> MenuManagementController::_loadData()
{
    // Becomes null if the controller is deleted during a wait; the coroutine must then leave
    // without touching a member.
    QPointer<MenuManagementController> self(this);
    // Each read takes the next number and compares it at the end. If a second read starts while
    // the first waits, the first shows neither data nor error and leaves the loading flag to the
    // second.
    const quint64 generation = ++m_loadGeneration;
    setLoading(true);
    QVariantList categories;
    QVariantList products;
    QString error;
    if (isOnKiosk()) {
        const KioskMenuResult readCategories = co_await client().getCategoriesFromKiosk();
        if (!self)
            co_return;
        // The products are asked for only after the categories were read, so a kiosk that fails
        // the first request is not asked again.
        KioskMenuResult readProducts;
        if (readCategories.ok) {
            readProducts = co_await client().getAllProductsFromKiosk();
            if (!self)
                co_return;
        }
        // The first failure is the one shown.
        error = !readCategories.ok ? readCategories.error : readProducts.error;
        if (readCategories.ok && readProducts.ok) {
            try {
                // The trip through the model gives kiosk records the same keys and shape as those
                // of the local database. A record the model refuses by an exception fails the
                // whole read.
                for (const QJsonValue &value : readCategories.data.toArray())
                    categories << Category::fromJson(value.toObject()).toJson().toVariantMap();
                for (const QJsonValue &value : readProducts.data.toArray())
                    products << Product::fromJson(value.toObject()).toJson().toVariantMap();
            } catch (const std::exception &failure) {
                error = errorText(failure);
            }
        }
    } else {
        try {
            for (const Category &category : database().getCategories())
                categories << category.toJson().toVariantMap();
            for (const Product &product : database().getAllProducts())
                products << product.toJson().toVariantMap();
        } catch (const std::exception &failure) {
            error = errorText(failure);
        }
    }
    // A later read supersedes this one.
    if (generation != m_loadGeneration)
        co_return;
    if (error.isEmpty()) {
        // Both lists were built aside and are replaced together, so a failed read leaves the
        // earlier menu on display.
        m_categories = categories;
        m_products = products;
        emit dataChanged();
    } else {
        qCWarning(lcNetwork).noquote() << "menu read failed:" << error;
        fail(error);
    }
    setLoading(false);
}

void MenuManagementController::saveProduct(const QString &id, const QString &name,
                                           const QString &description, const QString &priceText,
                                           const QString &categoryId, const QString &imageText)
{
    // As typed: spaces count as text.
    if (name.isEmpty() || priceText.isEmpty())
        return;
    const std::optional<double> price = priceFromText(priceText);
    // Zero is a valid price; unreadable and negative ones are refused before anything is sent or
    // stored.
    if (!price || *price < 0) {
        emit notice(QStringLiteral("Prix invalide"), QStringLiteral("error"));
        return;
    }
    const bool isNew = id.isEmpty();
    // The form has one name and one description, which fill all three languages; an edit therefore
    // overwrites differing translations.
    const QVariantMap product{
        {QStringLiteral("id"), isNew ? newId(QStringLiteral("prod_")) : id},
        {QStringLiteral("nameFr"), name},
        {QStringLiteral("nameEn"), name},
        {QStringLiteral("nameAr"), name},
        {QStringLiteral("descriptionFr"), description},
        {QStringLiteral("descriptionEn"), description},
        {QStringLiteral("descriptionAr"), description},
        {QStringLiteral("price"), *price},
        {QStringLiteral("categoryId"), categoryId},
    };
    // The picture travels apart from the record, because its final path may be known only after an
    // upload.
    _saveProduct(product, imageText, isNew);
}

void MenuManagementController::saveCategory(const QString &id, const QString &name,
                                            const QString &orderText, const QString &imageText)
{
    if (name.isEmpty())
        return;
    const bool isNew = id.isEmpty();
    const QVariantMap category{
        {QStringLiteral("id"), isNew ? newId(QStringLiteral("cat_")) : id},
        {QStringLiteral("nameFr"), name},
        {QStringLiteral("nameEn"), name},
        {QStringLiteral("nameAr"), name},
        {QStringLiteral("sortOrder"), sortOrderFromText(orderText)},
    };
    _saveCategory(category, imageText, isNew);
}

// Turns the picture text of the form into the path to store, uploading a local file when on the
// kiosk. Parameters are taken by value because references could dangle while the coroutine waits.
// After the upload it uses only locals, so it needs no guard of its own; the callers test theirs.
QCoro::Task<MenuManagementController::Outcome>
MenuManagementController::_picturePath(QString imageText, QString current)
{
    Outcome outcome;
    outcome.value = imageText;
    // Unchanged, or not a file of this device: the text is the path.
    if (imageText.isEmpty() || !isOnKiosk() || imageText == current)
        co_return outcome;
    const QFileInfo file(imageText);
    if (!file.isFile())
        co_return outcome;
    // The size is checked before reading, so a huge file is not loaded into memory. A file of
    // exactly kMaxPictureBytes passes.
    if (file.size() > kMaxPictureBytes) {
        outcome.ok = false;
        outcome.error = QStringLiteral("image trop grande (5 Mo au plus)");
        co_return outcome;
    }
    QFile reader(imageText);
    if (!reader.open(QIODevice::ReadOnly)) {
        outcome.ok = false;
        outcome.error = reader.errorString();
        co_return outcome;
    }
    const QByteArray bytes = reader.readAll();
    // The type comes from the bytes, so a text file renamed to .png is refused here.
    const QByteArray type = pictureContentType(bytes);
    if (type.isEmpty()) {
        outcome.ok = false;
        outcome.error = QStringLiteral("le fichier n'est pas une image");
        co_return outcome;
    }
    const KioskMenuResult sent = co_await client().uploadPictureToKiosk(bytes, type);
    outcome.ok = sent.ok;
    outcome.error = sent.error;
    // The value is now the text the kiosk returned, which replaces the device's own path in the
    // record.
    outcome.value = sent.data.toString();
    co_return outcome;
}

QCoro::Task<> MenuManagementController::_saveProduct(QVariantMap product, QString imageText,
                                                     bool isNew)
{
    QPointer<MenuManagementController> self(this);
    changeBusy(1);
    const QString id = product.value(QStringLiteral("id")).toString();
    // The stored path is looked up by id in the loaded list. When the form still holds it, the
    // picture step sends nothing.
    const QString current = findRecord(m_products, id).value(QStringLiteral("imageUrl")).toString();
    const Outcome picture = co_await _picturePath(imageText, current);
    if (!self)
        co_return;
    QString error = picture.error;
    if (picture.ok) {
        // With an empty picture text the key is left out of the record, and the database gets no
        // value rather than an empty string.
        if (!picture.value.isEmpty())
            product.insert(QStringLiteral("imageUrl"), picture.value);
        if (isOnKiosk()) {
            const KioskMenuResult saved =
                co_await client().saveProductOnKiosk(QJsonObject::fromVariantMap(product));
            if (!self)
                co_return;
            // The picture step and the write share one error text; the write is reached only after
            // the picture succeeded.
            error = saved.error;
        } else {
            try {
                // Reads a text field of the record by its key; a missing key gives an empty text.
                const auto text = [&](const char *key) {
                    return product.value(QLatin1String(key)).toString();
                };
                database().saveProduct(
                    id, text("nameFr"), text("nameEn"), text("nameAr"), text("descriptionFr"),
                    text("descriptionEn"), text("descriptionAr"),
                    product.value(QStringLiteral("price")).toDouble(), text("categoryId"),
                    picture.value.isEmpty() ? std::nullopt : std::optional(picture.value));
            } catch (const std::exception &failure) {
                error = errorText(failure);
            }
        }
    }
    // Reached after success and failure alike, and before the notice, so this operation no longer
    // counts as busy when the notice is shown.
    changeBusy(-1);
    if (!error.isEmpty()) {
        fail(error);
        co_return;
    }
    emit notice(isNew ? QStringLiteral("Produit créé") : QStringLiteral("Produit modifié"),
                QStringLiteral("success"));
    // The list is read again rather than patched, so it shows what was actually stored. This also
    // supersedes a read still waiting.
    _loadData();
}

QCoro::Task<> MenuManagementController::_saveCategory(QVariantMap category, QString imageText,
                                                      bool isNew)
{
    // Follows the same steps as _saveProduct(): picture, write, busy count, notice, new read. A
    // change to the order in one usually belongs in the other.
    QPointer<MenuManagementController> self(this);
    changeBusy(1);
    const QString id = category.value(QStringLiteral("id")).toString();
    // Looked up before the first wait, since the list can be replaced by a read while an upload
    // runs.
    const QString current =
        findRecord(m_categories, id).value(QStringLiteral("imageUrl")).toString();
    const Outcome picture = co_await _picturePath(imageText, current);
    if (!self)
        co_return;
    QString error = picture.error;
    if (picture.ok) {
        if (!picture.value.isEmpty())
            category.insert(QStringLiteral("imageUrl"), picture.value);
        if (isOnKiosk()) {
            const KioskMenuResult saved =
                co_await client().saveCategoryOnKiosk(QJsonObject::fromVariantMap(category));
            if (!self)
                co_return;
            error = saved.error;
        } else {
            try {
                // The record holds the same name in each language, so the French one serves for
                // all three.
                const QString name = category.value(QStringLiteral("nameFr")).toString();
                database().saveCategory(
                    id, name, name, name, category.value(QStringLiteral("sortOrder")).toInt(),
                    picture.value.isEmpty() ? std::nullopt : std::optional(picture.value));
            } catch (const std::exception &failure) {
                error = errorText(failure);
            }
        }
    }
    changeBusy(-1);
    if (!error.isEmpty()) {
        fail(error);
        co_return;
    }
    emit notice(isNew ? QStringLiteral("Catégorie créée") : QStringLiteral("Catégorie modifiée"),
                QStringLiteral("success"));
    // Not reached after an error, so the categories on display stay as they were.
    _loadData();
}

void MenuManagementController::setProductAvailable(const QString &id, bool available)
{
    _change(QStringLiteral("availability"), id, available);
}

void MenuManagementController::deleteProduct(const QString &id)
{
    // The flag has meaning only for availability; deletions pass false and it is not read.
    _change(QStringLiteral("product"), id, false);
}

void MenuManagementController::deleteCategory(const QString &id)
{
    _change(QStringLiteral("category"), id, false);
}

// Runs the three changes that need only an id, chosen by `what`: "availability", "product", and
// anything else deletes a category. A misspelt word would thus delete, so callers must pass one of
// the three exactly.
QCoro::Task<> MenuManagementController::_change(QString what, QString id, bool flag)
{
    QPointer<MenuManagementController> self(this);
    changeBusy(1);
    // Decided once, before any wait, and used again for the choice of notice.
    const bool availability = what == QLatin1String("availability");
    const bool product = what == QLatin1String("product");
    QString error;
    if (isOnKiosk()) {
        KioskMenuResult result;
        if (availability)
            result = co_await client().setProductAvailabilityOnKiosk(id, flag);
        else if (product)
            result = co_await client().deleteProductOnKiosk(id);
        else
            result = co_await client().deleteCategoryOnKiosk(id);
        if (!self)
            co_return;
        error = result.error;
    } else {
        // Database calls report failure by exception, kiosk calls by a result; both end in the
        // same error text.
        try {
            if (availability)
                database().updateProductAvailability(id, flag);
            else if (product)
                database().deleteProduct(id);
            else
                database().deleteCategory(id);
        } catch (const std::exception &failure) {
            error = errorText(failure);
        }
    }
    changeBusy(-1);
    if (!error.isEmpty()) {
        fail(error);
        co_return;
    }
    // A change of availability gives no success notice; the new read below shows its effect. Its
    // errors are still announced above.
    if (!availability) {
        emit notice(product ? QStringLiteral("Produit supprimé")
                            : QStringLiteral("Catégorie supprimée"),
                    QStringLiteral("success"));
    }
    // Products are read again after a category is deleted too, so whatever the deletion did to
    // them is shown.
    _loadData();
}

} // namespace velmo
