/*
 * Reads one environment variable, keeping unset apart from set but empty.
 */
#include "platform/environment.h"

#include <QtGlobal>

namespace velmo::env {

std::optional<QString> value(const char *name)
{
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qEnvironmentVariable(name);
}

} // namespace velmo::env
