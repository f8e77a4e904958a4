/*
 * Locates test data files and runs a program to its end, collecting its exit code and output.
 */
#include "support/test_support.h"

#include <QProcess>

namespace velmo::test {

QString dataPath(const QString &relative)
{
    // The macro must expand to a string literal, as it is joined with "/" at compile time.
    return QStringLiteral(VELMO_TEST_DATA_DIR "/") + relative;
}

Run runProgram(const QString &program, const QStringList &arguments,
               const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Run run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        // `run` is still untouched here: exit code -1 and no output, even if the program had
        // printed something.
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace velmo::test
