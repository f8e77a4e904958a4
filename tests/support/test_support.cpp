#include "support/test_support.h"

namespace velmo::test {

QString dataPath(const QString &relative)
{
    return QStringLiteral(VELMO_TEST_DATA_DIR "/") + relative;
}

} // namespace velmo::test
