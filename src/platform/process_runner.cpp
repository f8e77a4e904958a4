#include "platform/process_runner.h"

#include <QProcess>
#include <QStringDecoder>
#include <chrono>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

namespace velmo {

namespace {

ProcessRunner *g_runner = nullptr;

// UTF-16 little endian, as Windows tools write it when told to produce
// Unicode: a byte order mark, or a zero byte after every ASCII character.
bool looksLikeUtf16(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xFE"))
        return true;
    if (bytes.size() < 2 || bytes.size() % 2 != 0)
        return false;
    for (qsizetype i = 1; i < bytes.size(); i += 2) {
        if (bytes.at(i) != '\0')
            return false;
    }
    return true;
}

} // namespace

QString ProcessResult::text() const
{
    if (looksLikeUtf16(standardOutput)) {
        QStringDecoder decoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
        QString decoded = decoder.decode(standardOutput);
        if (decoded.startsWith(QChar(0xFEFF)))
            decoded.remove(0, 1);
        return decoded;
    }
    return QString::fromLocal8Bit(standardOutput);
}

ProcessRunner &ProcessRunner::instance()
{
    static SystemProcessRunner system;
    return g_runner ? *g_runner : system;
}

void ProcessRunner::setInstance(ProcessRunner *runner)
{
    g_runner = runner;
}

QCoro::Task<ProcessResult> SystemProcessRunner::run(QString program, QStringList arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // Listing commands read nothing; an open standard input would keep some
    // of them (PowerShell) waiting for it.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();

    // Each state change is awaited on the event loop; the state is checked
    // before every wait, so no change is missed.
    while (process.state() != QProcess::NotRunning)
        co_await qCoro(&process, &QProcess::stateChanged);

    ProcessResult result;
    if (process.error() == QProcess::FailedToStart) {
        result.errorString = process.errorString();
        co_return result;
    }
    result.started = true;
    result.standardOutput = process.readAllStandardOutput();
    if (process.exitStatus() == QProcess::CrashExit) {
        result.errorString = process.errorString();
        co_return result;
    }
    result.exitCode = process.exitCode();
    co_return result;
}

QString RecordedProcessRunner::keyOf(const QString &program, const QStringList &arguments)
{
    // A separator that occurs in no command line.
    return program + QChar(0x1F) + arguments.join(QChar(0x1F));
}

void RecordedProcessRunner::record(const QString &program, const QStringList &arguments,
                                   ProcessResult result)
{
    m_results.insert(keyOf(program, arguments), std::move(result));
}

void RecordedProcessRunner::recordOutput(const QString &program, const QStringList &arguments,
                                         const QByteArray &standardOutput, int exitCode)
{
    ProcessResult result;
    result.started = true;
    result.exitCode = exitCode;
    result.standardOutput = standardOutput;
    record(program, arguments, std::move(result));
}

void RecordedProcessRunner::clear()
{
    m_results.clear();
    m_calls.clear();
}

QCoro::Task<ProcessResult> RecordedProcessRunner::run(QString program, QStringList arguments)
{
    m_calls.append({program, arguments});
    const auto found = m_results.constFind(keyOf(program, arguments));
    ProcessResult result;
    if (found != m_results.constEnd()) {
        result = *found;
    } else {
        result.errorString = QStringLiteral("No recorded output for ") + program +
                             QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
    }
    // A real program ends later, never within the call that started it.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    co_return result;
}

DeviceListing nativeDeviceListing()
{
#ifdef Q_OS_WIN
    return DeviceListing::windowsCommands;
#else
    return DeviceListing::linuxSystemFiles;
#endif
}

} // namespace velmo
