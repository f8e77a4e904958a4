#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace velmo::test {

// Reads the process's output until a line starting with `prefix` (returned,
// trimmed) or the time is up or the process ended (empty). Every line read is
// added to `output`.
QString waitForLine(QProcess &process, const QString &prefix, QString &output, int timeoutMs);

// Reads the process's standard output until `text` came, or the time is up
// or the process ended (false). All it read is added to `output`.
bool waitForOutput(QProcess &process, const QString &text, QString &output, int timeoutMs);

// Kills the process and waits for its end.
void killProcess(QProcess &process);

// The environment of the real program as a kiosk in a namespace of a test
// LAN, as in a shop: a window-mode kiosk, offscreen, with `dataDir` as its
// data directory, serving on all its addresses, port 8080 (no listening
// address of a loopback test).
QProcessEnvironment lanKioskEnvironment(const QString &deviceId, const QString &dataDir);

} // namespace velmo::test
