#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace velmo {

// The restaurant's details as the settings section edits them: name,
// address, phone, contact e-mail, description, banner and logo pictures.
// English texts.
//
// The record lives in the settings store under "restaurant/" (name,
// address, phone, email, description, banner_image, logo_image,
// updated_at) and is shown again when the section opens; without one the
// defaults are shown. A chosen picture is checked to decode as an image
// and copied into "<data dir>/restaurant/", so the record never points at a
// file that may later disappear. A save keeps the page busy for
// saveDelayMs, then reports with saved() or failed().
class RestaurantSettingsController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
    // The stored record (or the defaults), as the form starts from it.
    Q_PROPERTY(QVariantMap record READ record NOTIFY recordChanged)
    Q_PROPERTY(int saveDelayMs READ saveDelayMs WRITE setSaveDelayMs NOTIFY saveDelayMsChanged)

public:
    static constexpr int kDefaultSaveDelayMs = 1000;
    static constexpr qint64 kMaxPictureBytes = 20 * 1024 * 1024;

    explicit RestaurantSettingsController(QObject *parent = nullptr);

    bool isBusy() const { return m_busy; }
    QVariantMap record() const { return m_record; }
    int saveDelayMs() const { return m_delay.interval(); }
    void setSaveDelayMs(int ms);

    // Reads the stored record, or the defaults.
    Q_INVOKABLE void load();
    // The validators' messages by field ("name", "address", "phone",
    // "email", "description"); empty when the form is fine.
    Q_INVOKABLE static QVariantMap fieldErrors(const QVariantMap &fields);
    // Validates, then stores the record with the pictures (local paths,
    // empty for none). False when a field is refused (nothing stored).
    Q_INVOKABLE bool save(const QVariantMap &fields, const QString &bannerPath,
                          const QString &logoPath);
    // The local path of a file chooser's answer.
    Q_INVOKABLE static QString localPath(const QUrl &url);
    // The folder the pictures are copied into.
    static QString picturesDirectory();

signals:
    void busyChanged();
    void recordChanged();
    void saveDelayMsChanged();
    void saved(const QString &message);
    void failed(const QString &message);

private:
    // The path stored for a chosen picture: itself when it is one of ours,
    // else a checked copy. Throws std::runtime_error.
    QString keptPicture(const QString &path, const QString &kind) const;
    void setBusy(bool busy);

    QTimer m_delay;
    QVariantMap m_record;
    bool m_busy = false;
    QString m_pendingMessage;
    bool m_pendingOk = true;
};

} // namespace velmo
