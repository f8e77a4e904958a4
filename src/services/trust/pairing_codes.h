#pragma once

#include <QString>

namespace velmo {

class DatabaseService;

// The kiosk's pairing codes: a staff device types one to pair with the
// kiosk (POST /api/pair). A code is 8 characters of an alphabet easy to read
// aloud (no 0/O, 1/I/L), valid kValidSeconds, good for one pairing. Only its
// SHA-256 is stored, with its expiry, in the database file (table
// pairing_codes), so that a code made by another program on the same file
// (`velmo --pairing-code`) is accepted by the running kiosk.
//
// Works on the calling thread's connection of the database service; the
// use of a code is one statement, so two devices typing the same code at
// once cannot both pair with it.
class PairingCodes
{
public:
    static constexpr int kValidSeconds = 120;
    static constexpr int kLength = 8;
    // The characters of a code.
    static constexpr const char *kAlphabet = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";

    explicit PairingCodes(DatabaseService &database);

    // A new code (its 8 characters), valid from now for kValidSeconds. Codes
    // whose time is over are removed on the way.
    QString make();
    // Uses the code typed up: true when it was a stored code still valid
    // (it is then gone); false for a wrong, expired or used one. Typed in
    // any case, with spaces and "-" anywhere.
    bool consume(const QString &typed);

    // The code as shown: two groups of four ("K7PM Q2XD").
    static QString displayForm(const QString &code);
    // The typed text as a code would be: spaces and "-" left out, upper
    // case. Empty when that is not 8 characters of the alphabet.
    static QString normalized(const QString &typed);

private:
    DatabaseService &m_database;
};

} // namespace velmo
