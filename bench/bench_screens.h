#pragma once

// The set-up of the benchmarks that run the real screens.

#include <QTemporaryDir>
#include <QtGlobal>

namespace velmo::bench {

// Before the application exists: offscreen with the Material style unless
// the caller chose otherwise, only loopback ever scanned, and `dataDir` as
// the program's data directory.
inline void prepareScreens(const QTemporaryDir &dataDir)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("QT_QUICK_CONTROLS_STYLE"))
        qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
    qputenv("VELMO_SCAN_SUBNETS", "127.0.0");
    qputenv("VELMO_DATA_DIR", dataDir.path().toUtf8());
}

} // namespace velmo::bench
