#pragma once

#include "services/staff/staff_data.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace velmo {

// The kiosk's pictures folder: pictures of the menu and of the restaurant,
// sent by the administration, kept under names of the kiosk's own making
// ("picture_<ms>_<8 hex>.<type>"), and served back by those names only.
class PictureStore
{
public:
    static constexpr qint64 kMaxBytes = 5 * 1024 * 1024;

    // On `directory`; empty: "<data dir>/pictures".
    explicit PictureStore(QString directory = {});

    QString directory() const;
    void setDirectory(const QString &directory) { m_directory = directory; }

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
    // kMaxBytes (tooLarge), bytes that are no picture (invalid), a folder or
    // file that cannot be written (failed).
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

private:
    QString m_directory;
};

} // namespace velmo
