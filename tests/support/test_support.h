#pragma once

#include <QString>

namespace velmo::test {

// Folder of the checked-in test data files.
QString dataPath(const QString &relative);

} // namespace velmo::test
