/*
 * Waits for what a child process prints, ends it, and prepares the environment for running the
 * kiosk program. Both waits share one deadline over all their reads and append to the caller's
 * `output`, so a failed test can show what was printed.
 */
#include "support/test_process.h"

#include <QDeadlineTimer>
#include <algorithm>

namespace velmo::test {

QString waitForLine(QProcess &process, const QString &prefix, QString &output, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // Buffered lines are used up before the state is looked at, so a line printed just before
        // the process ended is still found.
        while (process.canReadLine()) {
            const QString line = QString::fromUtf8(process.readLine());
            output += line;
            if (line.startsWith(prefix))
                return line.trimmed();
        }
        if (process.state() == QProcess::NotRunning)
            return {};
        // At least 1 ms, as a negative timeout would wait without end.
        process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    return {};
}

bool waitForOutput(QProcess &process, const QString &text, QString &output, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Searches everything gathered so far, so a text split over two reads is found, as is one
    // already in `output`.
    while (!output.contains(text)) {
        if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
            return false;
        if (process.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1))))
            output += QString::fromUtf8(process.readAllStandardOutput());
    }
    return true;
}

void killProcess(QProcess &process)
{
    process.kill();
    process.waitForFinished(5000);
}

QProcessEnvironment lanKioskEnvironment(const QString &deviceId, const QString &dataDir)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DEVICE_ROLE"), QStringLiteral("kiosk"));
    environment.insert(QStringLiteral("DEVICE_ID"), deviceId);
    environment.insert(QStringLiteral("KIOSK_MODE"), QStringLiteral("window"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("VELMO_DATA_DIR"), dataDir);
    // systemEnvironment() may bring this variable along from the test's own surroundings.
    environment.remove(QStringLiteral("VELMO_KIOSK_LISTEN"));
    return environment;
}

} // namespace velmo::test
