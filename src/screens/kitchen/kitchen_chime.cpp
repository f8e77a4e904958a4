#include "screens/kitchen/kitchen_chime.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>

namespace velmo {

KitchenChime::KitchenChime(QObject *parent) : QObject(parent) {}

KitchenChime::~KitchenChime() = default;

QUrl KitchenChime::source() const
{
    return QUrl(QStringLiteral("qrc:/Velmo/assets/sounds/new-order.wav"));
}

void KitchenChime::play()
{
    ++m_playRequests;
    emit playRequested();
    // A machine without a sound output (a test machine, a screen without
    // speakers) only counts the request.
    if (QMediaDevices::defaultAudioOutput().isNull())
        return;
    if (!m_effect) {
        m_effect = new QSoundEffect(this);
        m_effect->setSource(source());
        m_effect->setVolume(0.8f);
    }
    // Played as soon as it is loaded when this is the first request.
    m_effect->play();
}

} // namespace velmo
