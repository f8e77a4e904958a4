/*
 * Draws one pairing code at a time and counts its remaining time down for the panel. make() stores
 * the end time, and from then on the timer calls refresh() each second until the time runs out or
 * withdraw() runs. An empty m_code means that no code is shown, and both refresh() and withdraw()
 * decide by it.
 */
#include "screens/kiosk/pairing_code_controller.h"

#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "services/database/database_service.h"
#include "services/trust/pairing_codes.h"

#include <exception>

namespace velmo {

PairingCodeController::PairingCodeController(QObject *parent) : QObject(parent)
{
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, &PairingCodeController::refresh);
}

PairingCodeController::~PairingCodeController()
{
    // withdraw() reaches the database, which can throw, and an exception leaving a destructor
    // would end the program.
    try {
        withdraw(false);
    } catch (const std::exception &error) {
        qCWarning(lcAuth) << "The pairing code shown could not be withdrawn:" << error.what();
    }
}

DatabaseService &PairingCodeController::database() const
{
    return m_database ? *m_database : DatabaseService::instance();
}

int PairingCodeController::secondsLeft() const
{
    // Rounding up keeps the last partial second visible: 1 ms gives 1, and only 0 ms gives 0.
    return int((m_leftMs + 999) / 1000);
}

QString PairingCodeController::countdown() const
{
    const int seconds = secondsLeft();
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void PairingCodeController::make()
{
    try {
        withdraw(true);
        // Read before the code is drawn, so the time the database takes counts as already used.
        const qint64 start = Clock::instance().msecsSinceEpoch();
        m_code = PairingCodes(database()).make();
        m_display = PairingCodes::displayForm(m_code);
        m_expiresAt = start + qint64(PairingCodes::kValidSeconds) * 1000;
        m_expired = false;
        setError({});
        m_tick.start();
        emit codeChanged();
        // The time left is still 0 here, so this first reading fills it and emits
        // secondsLeftChanged().
        refresh();
    } catch (const std::exception &error) {
        qCWarning(lcAuth) << "No pairing code:" << error.what();
        setError(QStringLiteral("Impossible de créer un code : ") +
                 QString::fromUtf8(error.what()));
    }
}

void PairingCodeController::refresh()
{
    const int before = secondsLeft();
    m_leftMs = m_code.isEmpty()
                   ? 0
                   : std::max<qint64>(0, m_expiresAt - Clock::instance().msecsSinceEpoch());
    if (!m_code.isEmpty() && m_leftMs == 0) {
        // Its time is over: the kiosk no longer accepts it either.
        m_code.clear();
        m_display.clear();
        m_expired = true;
        m_tick.stop();
        emit codeChanged();
    }
    if (secondsLeft() != before)
        emit secondsLeftChanged();
}

void PairingCodeController::withdraw(bool notify)
{
    if (m_code.isEmpty())
        return;
    // The copy lets the shown state be emptied before consume(), so a failure there still leaves
    // no code on the panel.
    const QString code = m_code;
    m_code.clear();
    m_display.clear();
    m_tick.stop();
    m_leftMs = 0;
    if (notify) {
        emit codeChanged();
        emit secondsLeftChanged();
    }
    PairingCodes(database()).consume(code);
}

void PairingCodeController::setError(const QString &error)
{
    if (error == m_error)
        return;
    m_error = error;
    emit errorChanged();
}

} // namespace velmo
