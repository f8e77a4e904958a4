/*
 * Decides from one environment setting whether the window runs as a kiosk.
 */
#include "app/window_mode.h"

#include "platform/environment.h"

namespace velmo {

bool kioskWindowMode()
{
    const auto mode = env::value(env::kKioskMode);
    return !mode || *mode == QLatin1String("kiosk");
}

} // namespace velmo
