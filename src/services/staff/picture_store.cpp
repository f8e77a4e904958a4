#include "services/staff/picture_store.h"

#include "platform/clock.h"
#include "platform/paths.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>

namespace velmo {

namespace {

// The picture formats taken and served: content type, the reader's format
// name and the file suffix.
struct PictureFormat
{
    const char *contentType;
    const char *format;
    const char *suffix;
};
constexpr PictureFormat kPictureFormats[] = {
    {"image/png", "png", "png"}, {"image/jpeg", "jpeg", "jpg"}, {"image/webp", "webp", "webp"},
    {"image/gif", "gif", "gif"}, {"image/bmp", "bmp", "bmp"},
};

QByteArray mediaType(const QByteArray &contentType)
{
    const qsizetype semicolon = contentType.indexOf(';');
    return (semicolon < 0 ? contentType : contentType.left(semicolon)).trimmed().toLower();
}

// The format the bytes decode as, when they decode whole as one taken.
const PictureFormat *decodedFormat(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return nullptr;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format().toLower();
    for (const PictureFormat &known : kPictureFormats) {
        if (format == known.format)
            return reader.read().isNull() ? nullptr : &known;
    }
    return nullptr;
}

} // namespace

PictureStore::PictureStore(QString directory) : m_directory(std::move(directory)) {}

QString PictureStore::directory() const
{
    return m_directory.isEmpty() ? QDir(paths::dataDirectory()).filePath(QStringLiteral("pictures"))
                                 : m_directory;
}

bool PictureStore::isPictureName(const QString &name)
{
    static const QRegularExpression pattern(
        QStringLiteral("^picture_[0-9]{1,19}_[0-9a-f]{8}\\.(png|jpg|webp|gif|bmp)$"));
    return pattern.match(name).hasMatch();
}

bool PictureStore::isTakenType(const QByteArray &contentType)
{
    const QByteArray type = mediaType(contentType);
    for (const PictureFormat &format : kPictureFormats) {
        if (type == format.contentType)
            return true;
    }
    return false;
}

QByteArray PictureStore::contentTypeOf(const QByteArray &bytes)
{
    const PictureFormat *format = decodedFormat(bytes);
    return format ? QByteArray(format->contentType) : QByteArray();
}

StaffResult<QString> PictureStore::store(const QByteArray &bytes,
                                         const QByteArray &declaredType) const
{
    if (!isTakenType(declaredType)) {
        return StaffReply::refused(Refusal::unsupportedType,
                                   QStringLiteral("Content-Type must be an image type "
                                                  "(image/png, image/jpeg, image/webp, image/gif, "
                                                  "image/bmp)"));
    }
    if (bytes.size() > kMaxBytes)
        return StaffReply::refused(Refusal::tooLarge, QStringLiteral("Request body too large"));
    // The bytes decide the format, whatever was declared.
    const PictureFormat *actual = decodedFormat(bytes);
    if (!actual)
        return StaffReply::refused(Refusal::invalid, QStringLiteral("The body is not a picture"));

    const QDir folder(directory());
    if (!folder.exists() && !QDir().mkpath(folder.absolutePath()))
        return StaffReply::refused(Refusal::failed,
                                   QStringLiteral("cannot create ") + folder.absolutePath());
    QString name;
    do {
        name = QStringLiteral("picture_%1_%2.%3")
                   .arg(Clock::instance().msecsSinceEpoch())
                   .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
                   .arg(QLatin1String(actual->suffix));
    } while (folder.exists(name));
    QSaveFile file(folder.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return StaffReply::refused(Refusal::failed, QStringLiteral("cannot store the picture: ") +
                                                        file.errorString());
    return StaffResult<QString>(folder.absoluteFilePath(name));
}

std::optional<PictureStore::Picture> PictureStore::read(const QString &name) const
{
    // Only names of the store's own making: nothing else is looked up.
    if (!isPictureName(name))
        return std::nullopt;
    QFile file(QDir(directory()).filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString suffix = name.mid(name.lastIndexOf(u'.') + 1);
    Picture picture;
    for (const PictureFormat &format : kPictureFormats) {
        if (suffix == QLatin1String(format.suffix))
            picture.contentType = format.contentType;
    }
    picture.bytes = file.readAll();
    return picture;
}

std::optional<PictureStore::Picture> PictureStore::readFile(const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > kMaxBytes)
        return std::nullopt;
    Picture picture;
    picture.bytes = file.readAll();
    picture.contentType = contentTypeOf(picture.bytes);
    if (picture.contentType.isEmpty()) {
        // The vector pictures menus are drawn in.
        QBuffer buffer(&picture.bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        if (reader.format().toLower() != "svg" || reader.read().isNull())
            return std::nullopt;
        picture.contentType = "image/svg+xml";
    }
    return picture;
}

QString PictureStore::nameOf(const QString &path)
{
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(slash + 1);
}

bool PictureStore::holds(const QString &path) const
{
    if (!isPictureName(nameOf(path)))
        return false;
    const QFileInfo file(QDir::fromNativeSeparators(path));
    return QDir::cleanPath(file.absolutePath()) ==
           QDir::cleanPath(QDir(directory()).absolutePath());
}

} // namespace velmo
