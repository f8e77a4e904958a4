/*
 * Makes one-time pairing codes and uses them up. make stores a code's hash with its expiry and
 * returns the plain code; consume brings typed text into the same form through normalized, hashes
 * it and deletes the matching row, the deletion itself being the proof of validity.
 */
#include "services/trust/pairing_codes.h"

#include "platform/clock.h"
#include "services/database/database_service.h"
#include "services/database/sqlite.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <cstring>

namespace velmo {

namespace {

QString hashOf(const QString &code)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(code.toLatin1(), QCryptographicHash::Sha256).toHex());
}

} // namespace

PairingCodes::PairingCodes(DatabaseService &database) : m_database(database) {}

QString PairingCodes::make()
{
    // 31 characters; bounded draws an index from 0 to 30, each equally likely.
    const auto alphabetSize = quint32(std::strlen(kAlphabet));
    QString code;
    code.reserve(kLength);
    for (int i = 0; i < kLength; ++i)
        code.append(QLatin1Char(kAlphabet[QRandomGenerator::system()->bounded(alphabetSize)]));

    const qint64 now = Clock::instance().msecsSinceEpoch();
    sql::Connection &db = m_database.database();
    // Immediate takes the write lock at the start, so the clean-up and the insertion go through
    // together.
    sql::Transaction transaction(db, sql::Transaction::Mode::Immediate);
    {
        sql::Statement prune =
            db.prepare(QStringLiteral("DELETE FROM pairing_codes WHERE expires_at <= ?"));
        prune.bind(1, now);
        prune.run();
    }
    {
        // A code drawn twice within its time (one chance in 31^8) simply
        // gets the later expiry.
        sql::Statement insert = db.prepare(QStringLiteral(
            "INSERT OR REPLACE INTO pairing_codes (code_hash, expires_at) VALUES (?, ?)"));
        insert.bind(1, hashOf(code));
        insert.bind(2, now + qint64(kValidSeconds) * 1000);
        insert.run();
    }
    transaction.commit();
    return code;
}

bool PairingCodes::consume(const QString &typed)
{
    const QString code = normalized(typed);
    if (code.isEmpty())
        return false;
    sql::Connection &db = m_database.database();
    // One statement: a code is used up by exactly one caller, whichever
    // program or thread asks.
    sql::Statement use = db.prepare(
        QStringLiteral("DELETE FROM pairing_codes WHERE code_hash = ? AND expires_at > ?"));
    // The hash matches because normalized gives the upper-case form that make hashed.
    use.bind(1, hashOf(code));
    // A code is over at its very expiry time, the same limit as in make's clean-up.
    use.bind(2, Clock::instance().msecsSinceEpoch());
    use.run();
    return db.changes() == 1;
}

QString PairingCodes::displayForm(const QString &code)
{
    const QString plain = normalized(code);
    // Text that is no code is shown as it came.
    const QString text = plain.isEmpty() ? code : plain;
    if (text.size() != kLength)
        return text;
    return text.left(kLength / 2) + u' ' + text.mid(kLength / 2);
}

QString PairingCodes::normalized(const QString &typed)
{
    QString code;
    for (const QChar c : typed) {
        if (c == u' ' || c == u'-')
            continue;
        const QChar upper = c.toUpper();
        // strchr would find the alphabet's closing zero, so 0 is refused first. Above 0x7f the
        // cast to char could cut a character down to a valid one: U+0141 would become 0x41, "A".
        if (upper.unicode() == 0 || upper.unicode() > 0x7f ||
            !std::strchr(kAlphabet, char(upper.unicode())))
            return {};
        code.append(upper);
    }
    return code.size() == kLength ? code : QString();
}

} // namespace velmo
