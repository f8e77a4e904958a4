/*
 * Keeps uploaded pictures as files in one folder and hands them back by name. An upload runs
 * through the declared type, the size, a trial decoding, the free disk space and the quota before
 * a name is made up and the file written. One mutex guards the settings and is held from the room
 * checks to the end of the write, as well as through a whole removal. Reading takes it just long
 * enough to learn the folder, and leans on files appearing under their final name complete.
 */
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
#include <QStorageInfo>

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
// The suffixes here and those in the pattern of isPictureName() must agree: a format added in one
// place alone would be stored under a name that read() and removeUnused() do not recognise.
constexpr PictureFormat kPictureFormats[] = {
    {"image/png", "png", "png"}, {"image/jpeg", "jpeg", "jpg"}, {"image/webp", "webp", "webp"},
    {"image/gif", "gif", "gif"}, {"image/bmp", "bmp", "bmp"},
};

// Parameters, spaces and case are dropped to match the table's lower-case types: "Image/PNG; q=1"
// gives "image/png".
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
        // The format name is found from the first bytes, so the picture is also decoded: a right
        // header with undecodable data behind it does not count.
        if (format == known.format)
            return reader.read().isNull() ? nullptr : &known;
    }
    return nullptr;
}

QString mebibytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MiB");
}

} // namespace

PictureStore::PictureStore(QString directory) : m_directory(std::move(directory)) {}

QString PictureStore::directory() const
{
    std::lock_guard lock(m_mutex);
    return _directory();
}

// The methods with a leading underscore expect m_mutex to be held by the caller. The mutex is not
// recursive, so calling directory() from code that holds it would deadlock. The default is worked
// out at each call, so setting an empty directory brings it back.
QString PictureStore::_directory() const
{
    return m_directory.isEmpty() ? QDir(paths::dataDirectory()).filePath(QStringLiteral("pictures"))
                                 : m_directory;
}

// Pictures already stored are not moved; later calls work on the new folder.
void PictureStore::setDirectory(const QString &directory)
{
    std::lock_guard lock(m_mutex);
    m_directory = directory;
}

qint64 PictureStore::quotaBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_quotaBytes;
}

void PictureStore::setQuotaBytes(qint64 bytes)
{
    std::lock_guard lock(m_mutex);
    m_quotaBytes = bytes;
}

qint64 PictureStore::minFreeBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_minFreeBytes;
}

void PictureStore::setMinFreeBytes(qint64 bytes)
{
    std::lock_guard lock(m_mutex);
    m_minFreeBytes = bytes;
}

void PictureStore::setFreeSpaceSource(FreeSpaceSource source)
{
    std::lock_guard lock(m_mutex);
    m_freeSpace = std::move(source);
}

qint64 PictureStore::freeBytes() const
{
    std::lock_guard lock(m_mutex);
    return _freeBytes(_directory());
}

qint64 PictureStore::usedBytes() const
{
    std::lock_guard lock(m_mutex);
    return _usedBytes(_directory());
}

// A source that was set runs with m_mutex held, so it must not call back into this store's locking
// methods.
qint64 PictureStore::_freeBytes(const QString &directory) const
{
    if (m_freeSpace)
        return m_freeSpace(directory);
    // The folder may not be there yet: the disk of its nearest ancestor.
    QDir dir(QFileInfo(directory).absoluteFilePath());
    while (!dir.exists() && !dir.isRoot()) {
        if (!dir.cdUp())
            break;
    }
    const QStorageInfo storage(dir.absolutePath());
    // The figure is what the current user may still write, and -1 when the volume cannot be asked,
    // which store() takes as no reason to refuse.
    return storage.isValid() && storage.isReady() ? storage.bytesAvailable() : -1;
}

// Files of other names and hidden ones count too, subfolders do not; a folder that does not exist
// yet gives 0.
qint64 PictureStore::_usedBytes(const QString &directory) const
{
    qint64 total = 0;
    const QFileInfoList files =
        QDir(directory).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo &file : files)
        total += file.size();
    return total;
}

bool PictureStore::isPictureName(const QString &name)
{
    // Nothing with a slash or backslash matches, so a name that passes stays inside the folder
    // when joined to it.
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
    // Checked before decoding, so that an oversized body costs no decoding work.
    if (bytes.size() > kMaxBytes)
        return StaffReply::refused(Refusal::tooLarge, QStringLiteral("Request body too large"));
    // The bytes decide the format, whatever was declared.
    const PictureFormat *actual = decodedFormat(bytes);
    if (!actual)
        return StaffReply::refused(Refusal::invalid, QStringLiteral("The body is not a picture"));

    // The checks of room and the write as one step: two uploads at once
    // never pass the quota together.
    std::lock_guard lock(m_mutex);
    const QDir folder(_directory());
    const qint64 free = _freeBytes(folder.absolutePath());
    if (free >= 0 && free < m_minFreeBytes) {
        return StaffReply::refused(Refusal::insufficientStorage,
                                   QStringLiteral("Not enough free disk space for pictures: %1 "
                                                  "free, at least %2 must stay free")
                                       .arg(mebibytes(free), mebibytes(m_minFreeBytes)));
    }
    const qint64 used = _usedBytes(folder.absolutePath());
    // Reaching the quota exactly is allowed: with 200 MiB, 198 used and a picture of 2 pass, one
    // byte more is refused.
    if (used + bytes.size() > m_quotaBytes) {
        return StaffReply::refused(
            Refusal::tooLarge,
            QStringLiteral("The pictures folder is full: %1 of %2 used, "
                           "this picture takes %3; remove unused "
                           "pictures first")
                .arg(mebibytes(used), mebibytes(m_quotaBytes), mebibytes(bytes.size())));
    }
    if (!folder.exists() && !QDir().mkpath(folder.absolutePath()))
        return StaffReply::refused(Refusal::failed,
                                   QStringLiteral("cannot create ") + folder.absolutePath());
    QString name;
    // The random number is padded to the eight digits isPictureName() asks for: 0xab at
    // 1700000000000 ms gives "picture_1700000000000_000000ab.png". A name already present is drawn
    // again, since the write below would replace that file.
    do {
        name = QStringLiteral("picture_%1_%2.%3")
                   .arg(Clock::instance().msecsSinceEpoch())
                   .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
                   .arg(QLatin1String(actual->suffix));
    } while (folder.exists(name));
    // QSaveFile writes to a temporary file and renames it on commit(); on an early return the
    // temporary file is discarded, so a failed write leaves no partial picture under the name.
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
    // The suffix is enough to tell the type without decoding, because store() chose it from the
    // decoded bytes.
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

// Without a separator both searches give -1, and the whole path is the name.
QString PictureStore::nameOf(const QString &path)
{
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(slash + 1);
}

// Compares folder and name as text and does not look for the file, so the path of a removed
// picture still counts as held.
bool PictureStore::holds(const QString &path) const
{
    if (!isPictureName(nameOf(path)))
        return false;
    const QFileInfo file(QDir::fromNativeSeparators(path));
    return QDir::cleanPath(file.absolutePath()) ==
           QDir::cleanPath(QDir(directory()).absolutePath());
}

// usedNames runs with m_mutex held and must not call this store's locking methods. It has to give
// bare file names, as nameOf() does, since whole paths would match no candidate.
int PictureStore::removeUnused(const UsedNames &usedNames, qint64 graceMs) const
{
    std::lock_guard lock(m_mutex);
    const QDir folder(_directory());
    // With a grace of 60000 ms at 12:00:00, files last written at 11:59:00 or earlier are
    // candidates.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-graceMs);
    QStringList candidates;
    const QFileInfoList files = folder.entryInfoList(QDir::Files | QDir::NoSymLinks);
    for (const QFileInfo &file : files) {
        // Written lately: maybe for a record that is yet to come.
        if (isPictureName(file.fileName()) && file.lastModified().toUTC() <= before)
            candidates.append(file.fileName());
    }
    if (candidates.isEmpty())
        return 0;
    const std::optional<QSet<QString>> used = usedNames();
    if (!used)
        return 0;
    int removed = 0;
    for (const QString &name : std::as_const(candidates)) {
        // A file that cannot be deleted is not counted and is a candidate again at the next call.
        if (!used->contains(name) && QFile::remove(folder.filePath(name)))
            ++removed;
    }
    return removed;
}

} // namespace velmo
