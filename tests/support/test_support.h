#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace velmo::test {

// Folder of the checked-in test data files.
QString dataPath(const QString &relative);

// A program run to its end: exit code (-1 when it crashed or hung for a
// minute) and what it wrote.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};
Run runProgram(const QString &program, const QStringList &arguments,
               const QProcessEnvironment &environment);

} // namespace velmo::test
