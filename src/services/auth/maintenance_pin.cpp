/*
 * Keeps the kiosk's maintenance PIN as one database row holding a hash, a failure count and the
 * end of a lock. The checks start from readRow(), which also creates the table and corrects an
 * overlong lock. verify() hashes outside any transaction and hands the outcome to record(), which
 * alone counts attempts and sets locks; change() goes through verify() before it stores a new
 * hash. makeFirstPin() draws a PIN, writes it to the passwords file and only then commits its
 * hash, so a failed write leaves nothing stored.
 */
#include "services/auth/maintenance_pin.h"

#include "models/iso_time.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "services/auth/auth_service.h"
#include "services/database/database_service.h"
#include "services/database/schema.h"
#include "services/database/sqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <filesystem>
#include <sodium.h>
#include <stdexcept>

namespace velmo {

namespace {

// Uses sodium_memzero because a plain memset on a buffer about to be freed may be optimised away.
// data() detaches, so bytes shared with another QByteArray would be zeroed only in the new copy:
// pass an unshared one.
void wipe(QByteArray &bytes)
{
    sodium_memzero(bytes.data(), size_t(bytes.size()));
}

} // namespace

MaintenancePin &MaintenancePin::instance()
{
    static MaintenancePin pin(DatabaseService::instance(), AuthService::instance());
    return pin;
}

MaintenancePin::MaintenancePin(DatabaseService &database, AuthService &auth)
    : m_database(database), m_auth(auth)
{
}

bool MaintenancePin::isWellFormed(const QString &pin)
{
    if (pin.size() != kLength)
        return false;
    for (const QChar c : pin) {
        // Compared with ASCII bounds because QChar::isDigit() would also accept the digits of
        // other scripts.
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

bool MaintenancePin::isTooSimple(const QString &pin)
{
    if (!isWellFormed(pin))
        return false;
    bool repeated = true;
    bool up = true;
    bool down = true;
    // Each flag survives only if all five steps agree: 123456 gives +1 five times and keeps `up`,
    // while 123455 ends on 0 and clears it. Runs do not wrap, so 890123 passes, its step from 9 to
    // 0 being -9.
    for (int i = 1; i < pin.size(); ++i) {
        const int step = pin.at(i).unicode() - pin.at(i - 1).unicode();
        repeated = repeated && step == 0;
        up = up && step == 1;
        down = down && step == -1;
    }
    return repeated || up || down;
}

QString MaintenancePin::passwordsFile() const
{
    return QFileInfo(m_database.filePath())
        .absoluteDir()
        .filePath(QString::fromLatin1(AuthService::kInitialPasswordsFileName));
}

// Runs on every readRow(), so the statement has to succeed when the table is already there.
void MaintenancePin::ensureTable()
{
    m_database.database().exec(QString::fromLatin1(schema::kCreateMaintenancePin));
}

// Goes through readRow(), so even this question may write a shortened lock.
bool MaintenancePin::exists()
{
    Row row;
    return readRow(row);
}

bool MaintenancePin::readRow(Row &row)
{
    ensureTable();
    sql::Connection &db = m_database.database();
    {
        // The inner block destroys the SELECT before the UPDATE below uses the same connection.
        sql::Statement select = db.prepare(QStringLiteral(
            "SELECT pin_hash, failed_attempts, locked_until FROM maintenance_pin WHERE id = 1"));
        if (!select.step())
            return false;
        row.hash = select.columnText(0);
        row.failures = select.columnInt(1);
        row.lockedUntil = select.columnInt64(2);
    }
    // A clock set back would stretch the lock: it ends kLockMs from now at
    // the latest.
    const qint64 now = Clock::instance().msecsSinceEpoch();
    // A lock set at 10:00 ends at 10:05; if the clock then goes back to 09:00, 65 minutes would
    // remain, so the end becomes 09:05.
    if (row.lockedUntil - now > kLockMs) {
        row.lockedUntil = now + kLockMs;
        sql::Statement shorten =
            db.prepare(QStringLiteral("UPDATE maintenance_pin SET locked_until = ? WHERE id = 1"));
        // Stored, because a limit applied only in memory would be worked out from a later `now` at
        // each read, and the lock would not run down.
        shorten.bind(1, row.lockedUntil);
        shorten.run();
    }
    return true;
}

qint64 MaintenancePin::lockRemainingMs()
{
    Row row;
    if (!readRow(row))
        return 0;
    // The stored end is 0 without a lock and lies in the past after one, hence the floor at zero.
    return std::max<qint64>(0, row.lockedUntil - Clock::instance().msecsSinceEpoch());
}

int MaintenancePin::attemptsLeft()
{
    Row row;
    if (!readRow(row))
        return kAttemptsBeforeLock;
    // During a lock this gives the full five, since the attempt that locked the PIN stored a count
    // of zero; lockRemainingMs() tells the two cases apart.
    return std::max(0, kAttemptsBeforeLock - row.failures);
}

// The lock is read here to skip the slow hash, and again in record() under the write lock. A
// malformed PIN is not hashed but still counts as a wrong attempt. With no stored PIN the answer
// is `wrong` and nothing is counted.
MaintenancePin::Check MaintenancePin::verify(const QString &pin)
{
    Row row;
    if (!readRow(row))
        return Check::wrong;
    if (row.lockedUntil > Clock::instance().msecsSinceEpoch())
        return Check::locked;
    // Hashing takes its time: outside any transaction.
    return record(isWellFormed(pin) && AuthService::_verifyPassword(row.hash, pin));
}

MaintenancePin::Check MaintenancePin::record(bool right)
{
    sql::Connection &db = m_database.database();
    // Immediate takes the write lock before the count is read. Otherwise two programs could both
    // read 3 and both store 4, losing one wrong attempt.
    sql::Transaction transaction(db, sql::Transaction::Mode::Immediate);
    Row row;
    if (!readRow(row))
        return Check::wrong;
    const qint64 now = Clock::instance().msecsSinceEpoch();
    // Another program on the file locked it meanwhile.
    if (row.lockedUntil > now)
        return Check::locked;
    // A lock starts the count again: it is stored with no failure.
    int failures = row.failures;
    qint64 lockedUntil = 0;
    // With 4 failures stored, a wrong PIN makes 5: the lock is set and 0 is stored. With 3 stored
    // it makes 4 and no lock. A right PIN never reaches the increment.
    if (!right && ++failures >= kAttemptsBeforeLock) {
        lockedUntil = now + kLockMs;
        failures = 0;
    }
    if (right)
        failures = 0;
    {
        sql::Statement update = db.prepare(QStringLiteral(
            "UPDATE maintenance_pin SET failed_attempts = ?, locked_until = ? WHERE id = 1"));
        update.bind(1, failures);
        update.bind(2, lockedUntil);
        update.run();
    }
    // Committed before any result is returned, so a caller never learns the outcome of an attempt
    // that was not stored.
    transaction.commit();
    if (right)
        return Check::accepted;
    if (lockedUntil != 0) {
        qCWarning(lcAuth) << "Maintenance PIN locked after" << kAttemptsBeforeLock << "wrong PINs";
        return Check::locked;
    }
    return Check::wrong;
}

MaintenancePin::Change MaintenancePin::change(const QString &current, const QString &next)
{
    // The new PIN is judged first, so a refused one returns before verify() can count an attempt.
    if (!isWellFormed(next))
        return Change::invalid;
    if (isTooSimple(next))
        return Change::tooSimple;
    switch (verify(current)) {
    case Check::locked:
        return Change::locked;
    case Check::wrong:
        return Change::wrong;
    case Check::accepted:
        break;
    }
    // Comparing the typed texts is enough: verify() has just matched `current` with the stored
    // hash.
    if (next == current)
        return Change::same;

    const QString hash = m_auth._hashPassword(next);
    sql::Connection &db = m_database.database();
    // One statement, so the new hash and the cleared count and lock take effect together.
    sql::Statement update = db.prepare(QStringLiteral(
        "UPDATE maintenance_pin SET pin_hash = ?, failed_attempts = 0, locked_until = 0, "
        "changed_at = ? WHERE id = 1"));
    update.bind(1, hash);
    update.bind(2, iso_time::format(Clock::instance().now()));
    update.run();
    qCInfo(lcAuth) << "Maintenance PIN changed";
    return Change::changed;
}

QString MaintenancePin::drawPin()
{
    QString pin;
    do {
        // bounded() gives 0 to 999999 and the padding keeps six digits: 42 becomes 000042. Only 20
        // values are too simple (ten repeated, five rising, five falling), so the loop rarely
        // repeats.
        pin = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), kLength, 10,
                                       QLatin1Char('0'));
    } while (isTooSimple(pin));
    return pin;
}

bool MaintenancePin::makeFirstPin()
{
    // Spares the slow hash on ordinary starts; the check that decides is the one inside the
    // transaction.
    if (exists())
        return false;
    const QString pin = drawPin();
    // Hashing is slow: done before the write lock is taken.
    const QString hash = m_auth._hashPassword(pin);

    sql::Connection &db = m_database.database();
    sql::Transaction transaction(db, sql::Transaction::Mode::Immediate);
    // Another program on this machine sharing the file may have made it
    // meanwhile.
    if (exists())
        return false;
    {
        sql::Statement insert = db.prepare(QStringLiteral(
            "INSERT INTO maintenance_pin (id, pin_hash, changed_at) VALUES (1, ?, ?)"));
        // The count and the lock are not listed, so they take the table's defaults.
        insert.bind(1, hash);
        insert.bind(2, iso_time::format(Clock::instance().now()));
        insert.run();
    }
    // The PIN is on disk before it is stored, so that the kiosk never holds
    // a PIN nobody can read. Should the commit fail, the next start makes
    // another one and its line takes this one's place.
    writePinLine(pin);
    transaction.commit();

    // Prints where the file is, not the PIN itself.
    consoleLine(QStringLiteral("Maintenance PIN of the kiosk written to ") +
                QDir::toNativeSeparators(passwordsFile()));
    return true;
}

void MaintenancePin::writePinLine(const QString &pin) const
{
    const QString path = passwordsFile();
    // Always throws, so the code after a call to it runs only on success. The exception leaves
    // makeFirstPin() before its commit.
    const auto fail = [&path](const QString &reason) {
        throw std::runtime_error(QStringLiteral("Cannot write the maintenance PIN to %1: %2")
                                     .arg(QDir::toNativeSeparators(path), reason)
                                     .toStdString());
    };

    QByteArray text;
    QFile existing(path);
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly))
            fail(existing.errorString());
        QByteArray old = existing.readAll();
        existing.close();
        // Drops any earlier PIN line, so one remains. Empty pieces are skipped because a final
        // newline makes split() return one, which would add a blank line at each rewrite.
        for (const QByteArray &line : old.split('\n')) {
            if (line.isEmpty() || line.startsWith(kFileLinePrefix))
                continue;
            text += line + '\n';
        }
        wipe(old);
    } else {
        text = "# The kiosk's maintenance PIN (F12, or five taps in a corner of the kiosk's "
               "screen). Change it on the maintenance screen, then delete this file.\n";
    }
    text += QByteArray(kFileLinePrefix) + pin.toLatin1() + '\n';

    // Written beside the file, owner-only from its creation, then put in its
    // place in one step: the file is never seen half-written, nor readable
    // by others, and its other lines are never lost.
    const QString temporary = path + QStringLiteral(".new");
    // A leftover from an interrupted run would make the NewOnly open fail.
    QFile::remove(temporary);
    QFile file(temporary);
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly) ||
        !file.setPermissions(ownerOnly)) {
        wipe(text);
        fail(file.errorString());
    }
    // The flush brings out a write error, such as a full disk, while the old file is still in
    // place.
    const bool written = file.write(text) == text.size() && file.flush();
    wipe(text);
    // Taken before close(), which can change the file's error.
    const QString reason = file.errorString();
    file.close();
    std::error_code error;
    if (written) {
        // Replaces an existing target, which QFile::rename() refuses to do.
        std::filesystem::rename(QFile::encodeName(temporary).toStdString(),
                                QFile::encodeName(path).toStdString(), error);
    }
    if (!written || error) {
        QFile::remove(temporary);
        fail(written ? QString::fromStdString(error.message()) : reason);
    }
}

} // namespace velmo
