/*
 * Reads a restaurant record and its two pictures from the staff data, holds them for a form and
 * writes them back. A load replaces both the record and the pictures; choosing or removing a
 * picture changes only the form's copy until a save. A save is refused until a read has succeeded,
 * then uploads chosen pictures and sends the record with the paths received. Reads and saves are
 * coroutines that share one generation number: each load raises it, and a result that resumes
 * under an older number does not overwrite what the newer read owns.
 */
#include "screens/admin/restaurant_settings_controller.h"

#include "services/staff/picture_store.h"
#include "services/staff/staff_data.h"
#include "services/staff/staff_data_service.h"

#include <QFile>
#include <QFileInfo>
#include <array>

namespace velmo {

namespace {

// These keys drive the validation only; save() copies the same five by name, so a field added here
// must be added there too.
const char *const kTextKeys[] = {"name", "address", "phone", "email", "description"};

// Any kind but "logo" gives "Banner", so the kind has to be checked with pictureOf() first.
QString kindName(const QString &kind)
{
    return kind == QLatin1String("logo") ? QStringLiteral("Logo") : QStringLiteral("Banner");
}

} // namespace

const QString RestaurantSettingsController::kUnreachableText =
    QStringLiteral("Borne injoignable : rien n'a été enregistré");

RestaurantSettingsController::RestaurantSettingsController(QObject *parent)
    : RestaurantSettingsController(&StaffDataService::instance(), parent)
{
}

// Construction reads nothing: until load() is called or the source changes, the record holds the
// form's defaults and save() refuses.
RestaurantSettingsController::RestaurantSettingsController(StaffData *data, QObject *parent)
    : QObject(parent), m_data(data), m_record(RestaurantSettings::formDefaults())
{
    // Another kiosk, or a kiosk given at last: its record is read.
    connect(m_data, &StaffData::sourceChanged, this, &RestaurantSettingsController::load);
}

bool RestaurantSettingsController::isLocalData() const
{
    return m_data && m_data->isLocal();
}

QString RestaurantSettingsController::localPath(const QUrl &url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.toString();
}

void RestaurantSettingsController::load()
{
    // Two quick calls carry, say, 1 and 2; whichever answer comes first, only the one for 2 is
    // applied.
    loadTask(++m_generation);
}

QCoro::Task<> RestaurantSettingsController::loadTask(quint64 generation)
{
    QPointer<RestaurantSettingsController> guard(this);
    QPointer<StaffData> data = m_data;
    setLoading(true);
    const StaffResult<RestaurantSettings> result = co_await data->restaurantSettings();
    // A superseded read leaves the loading flag alone, because the newer read is still running and
    // will clear it.
    if (!guard || !data || generation != m_generation)
        co_return;
    if (result.ok()) {
        m_record = result.value.withFormDefaults();
        // The pictures take the stored paths as read, without the form's defaults, and a chosen
        // file not yet sent is dropped.
        m_banner = Picture{result.value.bannerImage, {}, {}, {}};
        m_logo = Picture{result.value.logoImage, {}, {}, {}};
        m_loaded = true;
        m_loadError.clear();
    } else {
        // What was shown is no longer known to be the store's.
        m_loaded = false;
        m_loadError = result.isUnreachable()
                          ? QStringLiteral("The kiosk did not answer: nothing was read.")
                          : QStringLiteral("Error loading settings: ") + result.reason;
    }
    emit recordChanged();
    emit picturesChanged();
    setLoading(false);
    if (!data->isLocal())
        emit kioskRead(!result.isUnreachable());
}

QVariantMap RestaurantSettingsController::fieldErrors(const QVariantMap &fields)
{
    QVariantMap errors;
    for (const char *name : kTextKeys) {
        const QString field = QString::fromLatin1(name);
        const QString text = fields.value(field).toString();
        // Blank text such as "  " counts as missing, and an empty email gets "Required" rather
        // than "Invalid email".
        if (text.trimmed().isEmpty())
            errors.insert(field, QStringLiteral("Required"));
        else if (field == QLatin1String("email") && !text.contains(QLatin1Char('@')))
            errors.insert(field, QStringLiteral("Invalid email"));
    }
    return errors;
}

RestaurantSettingsController::Picture *RestaurantSettingsController::pictureOf(const QString &kind)
{
    if (kind == QLatin1String("banner"))
        return &m_banner;
    if (kind == QLatin1String("logo"))
        return &m_logo;
    return nullptr;
}

// Each refusal returns before the form's picture is touched, so the earlier picture stays in
// place.
QString RestaurantSettingsController::choosePicture(const QString &kind, const QString &path)
{
    Picture *picture = pictureOf(kind);
    if (!picture)
        return QStringLiteral("Unknown picture: ") + kind;
    const QString name = kindName(kind);
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return QStringLiteral("%1 not found: %2").arg(name, path);
    if (info.size() > kMaxPictureBytes)
        return QStringLiteral("%1 is too large (5 MiB at most)").arg(name);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("%1 cannot be read: %2").arg(name, file.errorString());
    // The size seen above can change before the read. Asking for one byte more than the limit,
    // 5242881, reveals an oversized file without reading it whole; exactly 5242880 bytes pass.
    const QByteArray bytes = file.read(kMaxPictureBytes + 1);
    if (bytes.size() > kMaxPictureBytes)
        return QStringLiteral("%1 is too large (5 MiB at most)").arg(name);
    // The type is judged from the content, not from the file's extension.
    const QByteArray contentType = PictureStore::contentTypeOf(bytes);
    if (contentType.isEmpty())
        return QStringLiteral("%1 is not a picture (PNG, JPEG, WebP, GIF or BMP)").arg(name);
    *picture = Picture{QString(), info.absoluteFilePath(), bytes, contentType};
    emit picturesChanged();
    return {};
}

void RestaurantSettingsController::removePicture(const QString &kind)
{
    if (Picture *picture = pictureOf(kind)) {
        *picture = Picture{};
        emit picturesChanged();
    }
}

QUrl RestaurantSettingsController::sourceOf(const Picture &picture) const
{
    // The chosen file comes first, so the preview stays the same after the upload has given the
    // picture a path.
    if (!picture.file.isEmpty())
        return QUrl::fromLocalFile(picture.file);
    if (picture.path.isEmpty() || !m_data)
        return {};
    return m_data->pictureUrl(picture.path);
}

bool RestaurantSettingsController::save(const QVariantMap &fields)
{
    if (!m_loaded || m_saving || !fieldErrors(fields).isEmpty())
        return false;
    // Starting from the record read keeps the values the form does not edit; the texts are stored
    // as typed, untrimmed.
    RestaurantSettings settings = m_record;
    settings.name = fields.value(QStringLiteral("name")).toString();
    settings.address = fields.value(QStringLiteral("address")).toString();
    settings.phone = fields.value(QStringLiteral("phone")).toString();
    settings.email = fields.value(QStringLiteral("email")).toString();
    settings.description = fields.value(QStringLiteral("description")).toString();
    // The task runs at once up to its first wait, so the saving flag is already set on return and
    // a second save is refused.
    saveTask(settings, m_generation);
    return true;
}

void RestaurantSettingsController::reportFailure(const StaffReply &reply)
{
    if (reply.isUnreachable())
        emit failed(kUnreachableText);
    else
        emit failed(QStringLiteral("Error saving settings: ") + reply.reason);
}

QCoro::Task<> RestaurantSettingsController::saveTask(RestaurantSettings settings,
                                                     quint64 generation)
{
    QPointer<RestaurantSettingsController> guard(this);
    QPointer<StaffData> data = m_data;
    setSaving(true);
    // The chosen pictures first: the record carries the paths the store
    // gives them.
    const std::array<Picture *, 2> pictures{&m_banner, &m_logo};
    // Copied before the first wait: a load during the upload replaces the form's pictures, but
    // this save still sends the paths it began with.
    std::array<QString, 2> paths{m_banner.path, m_logo.path};
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        if (pictures[i]->bytes.isEmpty())
            continue;
        const QByteArray bytes = pictures[i]->bytes;
        const QByteArray contentType = pictures[i]->contentType;
        const StaffResult<QString> stored = co_await data->storePicture(bytes, contentType);
        if (!guard || !data)
            co_return;
        if (!stored.ok()) {
            setSaving(false);
            reportFailure(stored);
            co_return;
        }
        paths[i] = stored.value;
        if (generation == m_generation) {
            // Sent once: a retry after a refused record sends only the
            // record.
            pictures[i]->path = stored.value;
            // Emptied bytes mark the picture as sent, while the path just set keeps it counted as
            // present.
            pictures[i]->bytes.clear();
            pictures[i]->contentType.clear();
        }
    }
    settings.bannerImage = paths[0];
    settings.logoImage = paths[1];
    const StaffReply reply = co_await data->saveRestaurantSettings(settings);
    if (!guard)
        co_return;
    setSaving(false);
    if (!reply.ok()) {
        reportFailure(reply);
        co_return;
    }
    // If a load began meanwhile, its record stands and only the success message is sent.
    if (generation == m_generation) {
        m_record = settings;
        emit recordChanged();
    }
    emit saved(QStringLiteral("Settings saved successfully!"));
}

void RestaurantSettingsController::setLoading(bool loading)
{
    // Loading and saving share one signal, raised only on a real change.
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit busyChanged();
}

void RestaurantSettingsController::setSaving(bool saving)
{
    if (m_saving == saving)
        return;
    m_saving = saving;
    emit busyChanged();
}

} // namespace velmo
