#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

namespace velmo {

// One existence check of an image file. finished() comes exactly once, from
// the event loop, never during the call that started the check; the object
// deletes itself afterwards.
class ImageCheck : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString path READ path CONSTANT)

public:
    ImageCheck(const QString &path, QObject *parent);
    QString path() const { return m_path; }

signals:
    void finished(bool exists);

private:
    friend class ImageService;
    void finish(bool exists);

    QString m_path;
};

// Turns the image references stored with products and the restaurant's
// details (paths of local files, possibly empty) into pictures on screen;
// ImageWidget draws them. Holds no state and no cache: every check looks at
// the file system again, and decoded pictures live in the image cache of
// Qt Quick. Use from the user-interface thread.
class ImageService : public QObject
{
    Q_OBJECT

public:
    static ImageService &instance();

    // Whether a file exists at `path`, answered asynchronously through the
    // returned check: false for an empty path, false for a directory. The
    // file system is asked on a worker thread, so a slow disk or network
    // share never holds up the event loop.
    Q_INVOKABLE velmo::ImageCheck *imageExists(const QString &path);

    // The file URL of a path (absolute, native separators accepted, any
    // character allowed in the name); empty for an empty path.
    Q_INVOKABLE QUrl fileUrl(const QString &path) const;

private:
    ImageService() = default;
};

} // namespace velmo
