#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace velmo {

class MaintenancePin;

// The PIN keypad of the kiosk's maintenance screen, in one of two modes:
//
// - unlock: the keypad in front of the screen. Six digits check the PIN;
//   the right one emits accepted(), a wrong one empties the entry and says
//   how many attempts are left.
// - change: old PIN, new PIN, new PIN again (step "current", "next",
//   "confirm"). The old PIN is checked as soon as it is typed (it counts as
//   an attempt); a new PIN that is too simple, the same as the old one, or
//   not typed the same twice is refused on the spot; changed() once stored.
//
// While the PIN is locked the keys do nothing and the message gives the
// minutes left, counted on the process clock and read again every second.
// Digits stay in this object: QML sees only how many are typed. Texts are
// French (staff).
class MaintenancePinController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Mode mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(int pinLength READ pinLength CONSTANT)
    // Digits typed so far.
    Q_PROPERTY(int entered READ entered NOTIFY enteredChanged)
    // "current", "next" or "confirm" in change mode; "pin" in unlock mode.
    Q_PROPERTY(QString step READ step NOTIFY stepChanged)
    // What the keypad asks for now.
    Q_PROPERTY(QString prompt READ prompt NOTIFY stepChanged)
    Q_PROPERTY(bool locked READ isLocked NOTIFY lockChanged)
    // Whole minutes left, rounded up; 0 when not locked.
    Q_PROPERTY(int lockMinutesLeft READ lockMinutesLeft NOTIFY lockChanged)
    // The line under the dots: why the last entry was refused, the lock, or
    // the change done; empty for none. messageKind: "error" or "success".
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(QString messageKind READ messageKind NOTIFY messageChanged)

public:
    enum class Mode { Unlock, Change };
    Q_ENUM(Mode)

    explicit MaintenancePinController(QObject *parent = nullptr);
    ~MaintenancePinController() override;

    // The PIN checked; MaintenancePin::instance() unless set (tests).
    void setPin(MaintenancePin *pin);

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    int pinLength() const;
    int entered() const { return int(m_entry.size()); }
    QString step() const;
    QString prompt() const;
    bool isLocked() const { return m_lockRemainingMs > 0; }
    int lockMinutesLeft() const;
    QString message() const { return m_message; }
    QString messageKind() const { return m_messageKind; }

    // One digit ("0" to "9"); the sixth acts on the entry.
    Q_INVOKABLE void press(const QString &digit);
    // Takes back the last digit.
    Q_INVOKABLE void erase();
    // Reads the lock again (it is also read every second while it runs).
    Q_INVOKABLE void refresh();

    // The message of a lock of `minutes` minutes left.
    static QString lockedText(int minutes);

signals:
    void modeChanged();
    void enteredChanged();
    void stepChanged();
    void lockChanged();
    void messageChanged();
    // Unlock mode: the right PIN was typed.
    void accepted();
    // Change mode: the new PIN is stored.
    void changed();

private:
    enum class Step { Current, Next, Confirm };

    MaintenancePin &pin() const;
    void submit();
    void setEntry(QString entry);
    void setStep(Step step);
    void setMessage(const QString &text, const QString &kind = QStringLiteral("error"));
    void forget(QString &secret);
    QString wrongText();

    MaintenancePin *m_pin = nullptr;
    Mode m_mode = Mode::Unlock;
    Step m_step = Step::Current;
    QString m_entry;
    QString m_current;
    QString m_next;
    qint64 m_lockRemainingMs = 0;
    QString m_message;
    QString m_messageKind;
    QTimer m_lockTimer;
};

} // namespace velmo
