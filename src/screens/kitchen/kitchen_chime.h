#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QSoundEffect;

namespace velmo {

// The kitchen's new-order chime: a short two-tone sound of the program's
// own (assets/sounds/new-order.wav), played through Qt Multimedia. It counts
// the requests it gets, so a machine without an audio device can still
// tell that the chime was asked for. The sound is loaded on the first
// request; a request while the chime sounds starts it again.
class KitchenChime : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    // Every play() so far.
    Q_PROPERTY(int playRequests READ playRequests NOTIFY playRequested)
    Q_PROPERTY(QUrl source READ source CONSTANT)

public:
    explicit KitchenChime(QObject *parent = nullptr);
    ~KitchenChime() override;

    int playRequests() const { return m_playRequests; }
    QUrl source() const;

    Q_INVOKABLE void play();

signals:
    void playRequested();

private:
    QSoundEffect *m_effect = nullptr;
    int m_playRequests = 0;
};

} // namespace velmo
