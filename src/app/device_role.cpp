/*
 * Answers role and identity questions from environment variables, asked again on each call;
 * nothing is kept here between calls.
 */
#include "app/device_role.h"

#include "models/ids.h"
#include "platform/environment.h"

namespace velmo::role {

std::optional<QString> current()
{
    return env::value(env::kDeviceRole);
}

QString forStartOrder()
{
    return current().value_or(QStringLiteral("kiosk"));
}

bool isKioskForRouting()
{
    const auto role = current();
    return !role || role->isEmpty() || *role == QLatin1String("kiosk");
}

bool isBoard()
{
    const auto role = current();
    return role && (*role == QLatin1String("board") || *role == QLatin1String("pickup"));
}

QString deviceId()
{
    if (auto id = env::value(env::kDeviceId))
        return *id;
    // Built from the current time, so later calls give another id: StartPlan asks once and passes
    // its copy on.
    return makeId(QStringLiteral("device_"));
}

} // namespace velmo::role
