#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace velmo {

// What running one program gave: whether it could be started at all, its
// exit code and its standard output.
struct ProcessResult
{
    bool started = false;      // false: the program could not be run
    int exitCode = -1;         // -1 when it did not start or crashed
    QByteArray standardOutput; // raw bytes, as the program wrote them
    QString errorString;       // why it could not be run, or crashed

    // Standard output as text. Windows listing commands write the console's
    // 8-bit code page through a pipe, or UTF-16 when told to; both read here.
    QString text() const;
};

// Runs a program with its arguments, without a shell, and completes with its
// exit code and standard output. The listing commands of the device services
// (printers on USB ports, scanner candidates) go through this one seam, so
// that tests replay recorded outputs instead of running them.
class ProcessRunner
{
public:
    virtual ~ProcessRunner() = default;

    // Starts `program` and completes when it has ended. Never runs a nested
    // event loop: the program runs while the event loop goes on.
    virtual QCoro::Task<ProcessResult> run(QString program, QStringList arguments) = 0;

    // The process-wide runner: the system's own, or the one set for tests.
    static ProcessRunner &instance();
    // Replaces the process-wide runner; nullptr restores the system's. The
    // caller keeps ownership.
    static void setInstance(ProcessRunner *runner);
};

// Runs real programs through QProcess.
class SystemProcessRunner : public ProcessRunner
{
public:
    QCoro::Task<ProcessResult> run(QString program, QStringList arguments) override;
};

// Replays recorded results (tests). A call whose program and arguments were
// not recorded behaves like a program that cannot be started. Every call is
// remembered in order.
class RecordedProcessRunner : public ProcessRunner
{
public:
    struct Call
    {
        QString program;
        QStringList arguments;
    };

    // The answer to exactly this program with exactly these arguments.
    void record(const QString &program, const QStringList &arguments, ProcessResult result);
    // Convenience: a program that ran and ended with `exitCode`.
    void recordOutput(const QString &program, const QStringList &arguments,
                      const QByteArray &standardOutput, int exitCode = 0);

    QList<Call> calls() const { return m_calls; }
    void clear();

    QCoro::Task<ProcessResult> run(QString program, QStringList arguments) override;

private:
    static QString keyOf(const QString &program, const QStringList &arguments);

    QHash<QString, ProcessResult> m_results;
    QList<Call> m_calls;
};

// How this machine lists its devices: the Windows listing commands, or the
// files the Linux kernel exposes (device nodes, /proc and /sys).
enum class DeviceListing { windowsCommands, linuxSystemFiles };

// The listing style of the system the program was built for.
DeviceListing nativeDeviceListing();

} // namespace velmo
