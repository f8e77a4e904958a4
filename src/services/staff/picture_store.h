#pragma once

#include "services/staff/staff_data.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <functional>
#include <mutex>
#include <optional>

namespace velmo {

// The kiosk's pictures folder: pictures of the menu and of the restaurant,
// sent by the administration, kept under names of the kiosk's own making
// ("picture_<ms>_<8 hex>.<type>"), and served back by those names only.
//
// The folder is bounded: an upload that would take it past quotaBytes()
// (200 MiB) is refused, and so is any upload while the disk holding it has
// less than minFreeBytes() (500 MiB) free, so that pictures never fill the
// disk the orders are written to. Pictures that no record names any more
// are removed by removeUnused().
//
// Safe to use from several threads at once (the kiosk's API stores and
// reads pictures on threads of its own): an upload's checks and its write
// are one step, which a removal never cuts into.
class PictureStore
{
public:
    static constexpr qint64 kMaxBytes = 5 * 1024 * 1024;
    static constexpr qint64 kDefaultQuotaBytes = 200LL * 1024 * 1024;
    static constexpr qint64 kDefaultMinFreeBytes = 500LL * 1024 * 1024;
    // Pictures younger than this are never removed as unused: a picture is
    // sent just before the record that names it, maybe by another program
    // on the same files.
    static constexpr qint64 kUnusedGraceMs = 60 * 1000;

    // On `directory`; empty: "<data dir>/pictures".
    explicit PictureStore(QString directory = {});

    QString directory() const;
    void setDirectory(const QString &directory);

    // The most the folder's files may take together.
    qint64 quotaBytes() const;
    void setQuotaBytes(qint64 bytes);
    // Uploads are refused while the disk holding the folder has less free.
    qint64 minFreeBytes() const;
    void setMinFreeBytes(qint64 bytes);
    // Where the free bytes of the disk holding a folder come from:
    // QStorageInfo unless set (tests); -1 for unknown, which refuses
    // nothing. An empty function restores QStorageInfo.
    using FreeSpaceSource = std::function<qint64(const QString &directory)>;
    void setFreeSpaceSource(FreeSpaceSource source);
    // What the source says for the folder now.
    qint64 freeBytes() const;
    // What the folder's files take now.
    qint64 usedBytes() const;

    // Whether `name` is one the store gives its pictures.
    static bool isPictureName(const QString &name);
    // Whether a declared content type is one of the taken ones (image/png,
    // image/jpeg, image/webp, image/gif, image/bmp), parameters ignored.
    static bool isTakenType(const QByteArray &contentType);
    // The content type of the bytes by what they decode as; empty when they
    // are no whole picture of a taken type.
    static QByteArray contentTypeOf(const QByteArray &bytes);

    // Stores the bytes; the value is the absolute path of the new file.
    // Refused: a declared type not taken (unsupportedType), more than
    // kMaxBytes (tooLarge), bytes that are no picture (invalid), a folder
    // that the bytes would take past the quota (tooLarge, with the reason),
    // a disk with less than minFreeBytes() free (insufficientStorage, with
    // the reason), a folder or file that cannot be written (failed).
    StaffResult<QString> store(const QByteArray &bytes, const QByteArray &declaredType) const;

    // A stored picture by name: its bytes and content type; none for a name
    // of another form or a file that is not there.
    struct Picture
    {
        QByteArray bytes;
        QByteArray contentType;
    };
    std::optional<Picture> read(const QString &name) const;

    // A picture file of this device, wherever it lies (a menu imported with
    // its pictures, say): its bytes and type when it is at most kMaxBytes
    // and decodes whole as one of the taken types or as SVG; none else.
    static std::optional<Picture> readFile(const QString &path);

    // Whether `path` is a picture of this store (its folder, one of its
    // names), whatever the separators.
    bool holds(const QString &path) const;

    // The name after the last separator of either kind.
    static QString nameOf(const QString &path);

    // Removes the store's pictures (files of the folder with a name of the
    // store's form) that were last written more than `graceMs` ago and whose
    // name is not among the names in use. Those are asked for once the
    // folder is read, so that a record written meanwhile keeps its picture;
    // an empty answer (nothing could be read) removes nothing. Anything else
    // in the folder stays. Returns how many were removed.
    using UsedNames = std::function<std::optional<QSet<QString>>()>;
    int removeUnused(const UsedNames &usedNames, qint64 graceMs = kUnusedGraceMs) const;

private:
    QString _directory() const;
    qint64 _usedBytes(const QString &directory) const;
    qint64 _freeBytes(const QString &directory) const;

    mutable std::mutex m_mutex;
    QString m_directory;
    qint64 m_quotaBytes = kDefaultQuotaBytes;
    qint64 m_minFreeBytes = kDefaultMinFreeBytes;
    FreeSpaceSource m_freeSpace;
};

} // namespace velmo
