/*
 * Collects PIN digits from a keypad and turns a full entry into a check or one step of a PIN
 * change. press() gathers digits in m_entry and calls submit() at the last one; submit() empties
 * the entry and, depending on mode and step, verifies it, keeps it as the new PIN or compares it
 * with the one kept. MaintenancePin decides on codes and locks; refresh() copies its lock state
 * here and runs a timer while the lock lasts.
 */
#include "screens/kiosk/maintenance_pin_controller.h"

#include "services/auth/maintenance_pin.h"

#include <sodium.h>

namespace velmo {

MaintenancePinController::MaintenancePinController(QObject *parent) : QObject(parent)
{
    m_lockTimer.setInterval(1000);
    connect(&m_lockTimer, &QTimer::timeout, this, &MaintenancePinController::refresh);
}

MaintenancePinController::~MaintenancePinController()
{
    forget(m_entry);
    forget(m_current);
    forget(m_next);
}

void MaintenancePinController::setPin(MaintenancePin *pin)
{
    m_pin = pin;
    refresh();
}

MaintenancePin &MaintenancePinController::pin() const
{
    return m_pin ? *m_pin : MaintenancePin::instance();
}

void MaintenancePinController::setMode(Mode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    forget(m_current);
    forget(m_next);
    setEntry({});
    setStep(Step::Current);
    emit modeChanged();
    // The texts of step() and prompt() depend on the mode as well as on m_step, so they change
    // even when setStep() found nothing to do.
    emit stepChanged();
}

int MaintenancePinController::pinLength() const
{
    return MaintenancePin::kLength;
}

QString MaintenancePinController::step() const
{
    if (m_mode == Mode::Unlock)
        return QStringLiteral("pin");
    switch (m_step) {
    case Step::Current:
        return QStringLiteral("current");
    case Step::Next:
        return QStringLiteral("next");
    case Step::Confirm:
        return QStringLiteral("confirm");
    }
    return {};
}

QString MaintenancePinController::prompt() const
{
    if (m_mode == Mode::Unlock)
        return QStringLiteral("Saisissez le code PIN de maintenance");
    switch (m_step) {
    case Step::Current:
        return QStringLiteral("Code PIN actuel");
    case Step::Next:
        return QStringLiteral("Nouveau code PIN (6 chiffres)");
    case Step::Confirm:
        return QStringLiteral("Nouveau code PIN, une seconde fois");
    }
    return {};
}

int MaintenancePinController::lockMinutesLeft() const
{
    // Integer division rounded up: 1 ms gives 60000 / 60000 = 1, 60001 ms gives 120000 / 60000 =
    // 2, and 0 gives 59999 / 60000 = 0.
    return int((m_lockRemainingMs + 59999) / 60000);
}

QString MaintenancePinController::lockedText(int minutes)
{
    return QStringLiteral("Clavier verrouillé après %1 codes faux : réessayez dans %2 min")
        .arg(MaintenancePin::kAttemptsBeforeLock)
        .arg(minutes);
}

void MaintenancePinController::refresh()
{
    // The old values are taken before the new reading, so that lockChanged() goes out only when
    // the lock or its whole minutes changed, not at each one-second tick.
    const bool wasLocked = isLocked();
    const int minutesBefore = lockMinutesLeft();
    m_lockRemainingMs = pin().lockRemainingMs();
    if (isLocked()) {
        if (!m_lockTimer.isActive())
            m_lockTimer.start();
        setEntry({});
        setMessage(lockedText(lockMinutesLeft()));
    } else {
        m_lockTimer.stop();
        // Cleared only when a lock has just ended; a refusal that submit() set right before its
        // refresh() has to stay visible.
        if (wasLocked)
            setMessage({});
    }
    if (wasLocked != isLocked() || minutesBefore != lockMinutesLeft())
        emit lockChanged();
}

void MaintenancePinController::press(const QString &digit)
{
    // The range test admits the ASCII digits alone, where QChar::isDigit() would also accept those
    // of other scripts.
    if (isLocked() || digit.size() != 1 || digit.at(0) < u'0' || digit.at(0) > u'9' ||
        m_entry.size() >= MaintenancePin::kLength)
        return;
    setEntry(m_entry + digit);
    if (m_entry.size() == MaintenancePin::kLength)
        submit();
}

void MaintenancePinController::erase()
{
    if (!m_entry.isEmpty())
        setEntry(m_entry.chopped(1));
}

void MaintenancePinController::setEntry(QString entry)
{
    const bool changedCount = entry.size() != m_entry.size();
    forget(m_entry);
    m_entry = std::move(entry);
    if (changedCount)
        emit enteredChanged();
}

void MaintenancePinController::setStep(Step step)
{
    if (step == m_step)
        return;
    m_step = step;
    emit stepChanged();
}

void MaintenancePinController::setMessage(const QString &text, const QString &kind)
{
    const QString shownKind = text.isEmpty() ? QString() : kind;
    if (text == m_message && shownKind == m_messageKind)
        return;
    m_message = text;
    m_messageKind = shownKind;
    emit messageChanged();
}

// The isDetached() test comes first because data() on a shared QString makes a private copy, and
// the zeros would land in that copy. sodium_memzero() is a write the compiler does not drop as
// useless, unlike a plain memset(). Six digits take 6 * 2 = 12 bytes.
void MaintenancePinController::forget(QString &secret)
{
    // Only a copy nobody shares is wiped: a shared one is wiped by its last
    // holder.
    if (!secret.isEmpty() && secret.isDetached())
        sodium_memzero(secret.data(), size_t(secret.size()) * sizeof(QChar));
    secret.clear();
}

QString MaintenancePinController::wrongText()
{
    const int left = pin().attemptsLeft();
    return QStringLiteral("Code incorrect : encore %1 %2 avant le verrouillage")
        .arg(left)
        .arg(left == 1 ? QStringLiteral("essai") : QStringLiteral("essais"));
}

void MaintenancePinController::submit()
{
    // The buffer is shared with m_entry until setEntry() lets go of it, which leaves typed as the
    // holder that forget() can wipe later.
    QString typed = m_entry;
    setEntry({});

    if (m_mode == Mode::Unlock || m_step == Step::Current) {
        const MaintenancePin::Check check = pin().verify(typed);
        if (check == MaintenancePin::Check::accepted) {
            setMessage({});
            if (m_mode == Mode::Unlock) {
                forget(typed);
                emit accepted();
            } else {
                // Shares the buffer, so forget(typed) below only lets go of it. The old PIN is
                // kept because change() needs it at the last step.
                m_current = typed;
                setStep(Step::Next);
            }
        } else if (check == MaintenancePin::Check::wrong) {
            setMessage(wrongText());
        }
        forget(typed);
        // Follows every check: a wrong code that set off the lock gets the lock's message in place
        // of wrongText(), and a locked result, which has no branch above, gets its message here.
        refresh();
        return;
    }

    if (m_step == Step::Next) {
        if (MaintenancePin::isTooSimple(typed)) {
            setMessage(QStringLiteral("Code trop simple : évitez un chiffre répété ou des "
                                      "chiffres qui se suivent"));
        } else if (typed == m_current) {
            setMessage(QStringLiteral("Le nouveau code doit être différent de l'actuel"));
        } else {
            setMessage({});
            m_next = typed;
            setStep(Step::Confirm);
        }
        forget(typed);
        return;
    }

    // Confirm.
    if (typed != m_next) {
        forget(typed);
        forget(m_next);
        // Only the new PIN is asked for again; m_current is kept for change().
        setStep(Step::Next);
        setMessage(QStringLiteral("Les deux saisies diffèrent : tapez le nouveau code à nouveau"));
        return;
    }
    forget(typed);
    const MaintenancePin::Change result = pin().change(m_current, m_next);
    forget(m_next);
    switch (result) {
    case MaintenancePin::Change::changed:
        forget(m_current);
        setStep(Step::Current);
        setMessage(QStringLiteral("Code PIN modifié"), QStringLiteral("success"));
        emit changed();
        break;
    case MaintenancePin::Change::wrong:
        // Changed meanwhile from elsewhere: start again from the old PIN.
        forget(m_current);
        setStep(Step::Current);
        setMessage(wrongText());
        break;
    // No message is set here, since refresh() below shows the lock's own.
    case MaintenancePin::Change::locked:
        forget(m_current);
        setStep(Step::Current);
        break;
    case MaintenancePin::Change::invalid:
    case MaintenancePin::Change::tooSimple:
    case MaintenancePin::Change::same:
        // Refused at the previous step already.
        setStep(Step::Next);
        break;
    }
    refresh();
}

} // namespace velmo
