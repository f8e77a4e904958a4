#pragma once

#include <QString>

namespace velmo {

class AuthService;
class DatabaseService;

// The PIN that opens the kiosk's maintenance screen (the hardware settings
// and the pairing codes). Six digits. The first one is drawn at random at
// the kiosk's first start and written, once, into initial_passwords.txt
// next to the database file (owner-only), with the staff accounts' first
// passwords; the program keeps only its Argon2id hash, made and checked as
// the accounts' passwords are (AuthService).
//
// It lives in the database file (table maintenance_pin, one row) rather
// than in settings.ini: every wrong PIN is counted in a synchronous commit,
// so that neither a power cut nor a killed program forgets it; the first PIN
// is decided in one IMMEDIATE transaction, as the first accounts are, so
// that two programs on the same file never make two; and a settings file
// copied from one kiosk to another does not carry the PIN with it.
//
// kAttemptsBeforeLock wrong PINs in a row (the keypad's or the change's
// current PIN) lock the PIN for kLockMs: nothing is checked meanwhile, the
// right PIN included. The lock's end is stored as a time of the process
// clock (Clock), so it holds across a restart; a clock set back never makes
// it longer than kLockMs. A right PIN, or the end of a lock, starts the
// count again.
//
// Works on the calling thread's connection of the database service.
// Database failures are not caught: they reach the caller.
class MaintenancePin
{
public:
    static constexpr int kLength = 6;
    static constexpr int kAttemptsBeforeLock = 5;
    static constexpr qint64 kLockMs = 5 * 60 * 1000;
    // The line of initial_passwords.txt, followed by the PIN.
    static constexpr const char *kFileLinePrefix = "Code PIN de maintenance : ";

    enum class Check {
        accepted,
        // Wrong; attemptsLeft() more before the lock.
        wrong,
        // Locked (this attempt may have been the one that locked it); the
        // PIN was not checked, or was wrong.
        locked,
    };
    enum class Change {
        changed,
        // The new PIN is not six digits.
        invalid,
        // The new PIN is one digit repeated or a run (123456, 987654).
        tooSimple,
        // The new PIN is the current one.
        same,
        // The current PIN typed is wrong (counted as a wrong PIN).
        wrong,
        locked,
    };

    // The kiosk's PIN on DatabaseService::instance(), hashed by
    // AuthService::instance().
    static MaintenancePin &instance();

    MaintenancePin(DatabaseService &database, AuthService &auth);

    // Makes the first PIN when the file holds none: stores its hash and
    // writes "Code PIN de maintenance : <PIN>" into initial_passwords.txt
    // (made owner-only when missing; an existing file keeps its lines, an
    // older PIN line excepted). True when it made one. Throws when the file
    // cannot be written; the PIN is then not stored either.
    bool makeFirstPin();
    // True once a PIN is stored.
    bool exists();

    Check verify(const QString &pin);
    // Replaces the PIN with `next` when `current` is right and `next` is
    // acceptable. A refused new PIN costs no attempt and checks nothing.
    Change change(const QString &current, const QString &next);

    // Milliseconds the lock still runs; 0 when not locked.
    qint64 lockRemainingMs();
    // Wrong PINs still allowed before the lock (kAttemptsBeforeLock when
    // none was typed since the last right one or the last lock).
    int attemptsLeft();

    // Six ASCII digits.
    static bool isWellFormed(const QString &pin);
    // One digit six times, or six digits that each go up by one, or each
    // down by one.
    static bool isTooSimple(const QString &pin);

    // The initial_passwords.txt of the database.
    QString passwordsFile() const;

private:
    struct Row
    {
        QString hash;
        int failures = 0;
        qint64 lockedUntil = 0;
    };

    void ensureTable();
    // The stored row, its lock brought back to kLockMs from now when the
    // clock went back; false when there is none.
    bool readRow(Row &row);
    // Counts a right (resets) or wrong attempt in one transaction; the
    // result as the caller sees it.
    Check record(bool right);
    static QString drawPin();
    void writePinLine(const QString &pin) const;

    DatabaseService &m_database;
    AuthService &m_auth;
};

} // namespace velmo
