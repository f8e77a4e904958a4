#pragma once

#include <QLoggingCategory>
#include <QString>
#include <exception>

// Two outputs: console lines, always written to standard output, and a
// levelled log (debug, info, warning, error) per subsystem, written to
// standard error in development builds and discarded in release builds.

Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcDatabase)
Q_DECLARE_LOGGING_CATEGORY(lcAuth)
Q_DECLARE_LOGGING_CATEGORY(lcAudit)
Q_DECLARE_LOGGING_CATEGORY(lcLocale)
Q_DECLARE_LOGGING_CATEGORY(lcPrinting)
Q_DECLARE_LOGGING_CATEGORY(lcBarcode)
Q_DECLARE_LOGGING_CATEGORY(lcNetwork)
Q_DECLARE_LOGGING_CATEGORY(lcHttp)

namespace velmo {

// One console line on standard output, flushed at once; from any thread,
// lines never mix.
void consoleLine(const QString &line);

// The text of a failure, as console lines and screens show it after their
// prefix ("Erreur: ", "Failed to print kitchen receipt: "...).
QString errorText(const std::exception &error);

// True when this build writes the levelled log.
constexpr bool levelledLogEnabled()
{
#ifdef VELMO_DEV_LOG
    return true;
#else
    return false;
#endif
}

// Sets the filter and format of the levelled log for this build. Called once
// by the program at start.
void installLogPolicy();

} // namespace velmo
