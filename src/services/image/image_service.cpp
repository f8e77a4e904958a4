#include "services/image/image_service.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>
#include <memory>

namespace velmo {

ImageCheck::ImageCheck(const QString &path, QObject *parent) : QObject(parent), m_path(path) {}

void ImageCheck::finish(bool exists)
{
    emit finished(exists);
    deleteLater();
}

ImageService &ImageService::instance()
{
    static ImageService service;
    return service;
}

ImageCheck *ImageService::imageExists(const QString &path)
{
    auto *check = new ImageCheck(path, this);
    if (path.isEmpty()) {
        QTimer::singleShot(0, check, [check] { check->finish(false); });
        return check;
    }

    // The worker only fills the promise; the watcher, owned by the check,
    // brings the answer back to this thread. A check whose promise is
    // dropped unanswered (the pool shutting down) answers false.
    auto promise = std::make_shared<QPromise<bool>>();
    auto *watcher = new QFutureWatcher<bool>(check);
    connect(watcher, &QFutureWatcherBase::finished, check, [check, watcher] {
        const QFuture<bool> future = watcher->future();
        check->finish(future.resultCount() > 0 && future.result());
    });
    promise->start();
    watcher->setFuture(promise->future());
    const QString filePath = QDir::fromNativeSeparators(path);
    QThreadPool::globalInstance()->start([promise, filePath] {
        promise->addResult(QFileInfo(filePath).isFile());
        promise->finish();
    });
    return check;
}

QUrl ImageService::fileUrl(const QString &path) const
{
    if (path.isEmpty())
        return {};
    return QUrl::fromLocalFile(QFileInfo(QDir::fromNativeSeparators(path)).absoluteFilePath());
}

} // namespace velmo
