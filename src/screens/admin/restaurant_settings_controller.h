#pragma once

#include "models/restaurant_settings.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace velmo {

class StaffData;
struct StaffReply;

// The restaurant's details as the settings section edits them: name,
// address, phone, contact e-mail, description, banner and logo pictures.
// English texts.
//
// The record is the staff data's (the kiosk's once the device was given a
// kiosk, which prints it on the customer's ticket and shows it on the
// attract screen and the menu; else this device's own, which `localData`
// tells). It is read when the section opens and whenever the data's source
// changes; the form shows it with the form's defaults for texts never
// given. Until a read succeeded nothing can be saved (`loaded`), so that a
// form of defaults never overwrites the kiosk's record.
//
// A chosen picture must decode as a picture of a taken type, 5 MiB at most;
// its bytes are kept and sent to the data's pictures with the save, and the
// record carries the path the store gives back. "Settings saved
// successfully!" comes only once the store confirmed the record; a kiosk
// that does not answer gets "Borne injoignable : rien n'a été enregistré"
// and a refusal "Error saving settings: " and its reason, by failed(), and
// nothing is kept on this device.
class RestaurantSettingsController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Reading the record, or saving it.
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
    Q_PROPERTY(bool loading READ isLoading NOTIFY busyChanged)
    Q_PROPERTY(bool saving READ isSaving NOTIFY busyChanged)
    // A record was read: the form shows it and may be saved.
    Q_PROPERTY(bool loaded READ isLoaded NOTIFY recordChanged)
    // Why the last read failed; empty after a good one.
    Q_PROPERTY(QString loadError READ loadError NOTIFY recordChanged)
    // The record read, with the form's defaults for texts never given:
    // name, address, phone, email, description, bannerImage, logoImage,
    // updatedAt.
    Q_PROPERTY(QVariantMap record READ record NOTIFY recordChanged)
    Q_PROPERTY(bool localData READ isLocalData NOTIFY recordChanged)
    // The pictures as the form has them now: chosen (not yet sent) or
    // stored; where they are shown from (empty for none).
    Q_PROPERTY(bool hasBanner READ hasBanner NOTIFY picturesChanged)
    Q_PROPERTY(bool hasLogo READ hasLogo NOTIFY picturesChanged)
    Q_PROPERTY(QUrl bannerSource READ bannerSource NOTIFY picturesChanged)
    Q_PROPERTY(QUrl logoSource READ logoSource NOTIFY picturesChanged)

public:
    static const QString kUnreachableText;
    static constexpr qint64 kMaxPictureBytes = 5 * 1024 * 1024;

    // On the process-wide staff data.
    explicit RestaurantSettingsController(QObject *parent = nullptr);
    RestaurantSettingsController(StaffData *data, QObject *parent = nullptr);

    bool isBusy() const { return m_loading || m_saving; }
    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    bool isLoaded() const { return m_loaded; }
    QString loadError() const { return m_loadError; }
    QVariantMap record() const { return m_record.toVariantMap(); }
    bool isLocalData() const;
    bool hasBanner() const { return m_banner.isSet(); }
    bool hasLogo() const { return m_logo.isSet(); }
    QUrl bannerSource() const { return sourceOf(m_banner); }
    QUrl logoSource() const { return sourceOf(m_logo); }

    // Reads the record again.
    Q_INVOKABLE void load();
    // The validators' messages by field ("name", "address", "phone",
    // "email", "description"); empty when the form is fine.
    Q_INVOKABLE static QVariantMap fieldErrors(const QVariantMap &fields);
    // Takes the picture file at `path` as the banner ("banner") or the logo
    // ("logo"); the value is why it was not taken, empty when it was.
    Q_INVOKABLE QString choosePicture(const QString &kind, const QString &path);
    // No banner or logo any more (with the next save).
    Q_INVOKABLE void removePicture(const QString &kind);
    // Validates, then sends the chosen pictures and the record with the
    // fields. False when a field is refused or nothing was read yet
    // (nothing is sent); the outcome comes by saved() or failed().
    Q_INVOKABLE bool save(const QVariantMap &fields);
    // The local path of a file chooser's answer.
    Q_INVOKABLE static QString localPath(const QUrl &url);

signals:
    void busyChanged();
    void recordChanged();
    void picturesChanged();
    void saved(const QString &message);
    void failed(const QString &message);
    // A read of the kiosk ended; `reached` is false when it did not answer.
    void kioskRead(bool reached);

private:
    // A picture of the form: the path the record carries (stored, or sent
    // with this save), and the bytes of a chosen file not sent yet.
    struct Picture
    {
        QString path;
        QString file; // the chosen file, shown until the section reopens
        QByteArray bytes;
        QByteArray contentType;

        bool isSet() const { return !path.isEmpty() || !bytes.isEmpty(); }
    };

    QCoro::Task<> loadTask(quint64 generation);
    QCoro::Task<> saveTask(RestaurantSettings settings, quint64 generation);
    // Sends a chosen picture not sent yet; false (reported) when it failed.
    QCoro::Task<bool> sendPicture(Picture *picture);
    void reportFailure(const StaffReply &reply);
    QUrl sourceOf(const Picture &picture) const;
    Picture *pictureOf(const QString &kind);
    void setLoading(bool loading);
    void setSaving(bool saving);

    QPointer<StaffData> m_data;
    quint64 m_generation = 0;
    bool m_loading = false;
    bool m_saving = false;
    bool m_loaded = false;
    QString m_loadError;
    RestaurantSettings m_record;
    Picture m_banner;
    Picture m_logo;
};

} // namespace velmo
