#include "platform/open_files.h"

#include "platform/diagnostics.h"

#if defined(Q_OS_UNIX) || defined(__unix__) || defined(__APPLE__)
#include <sys/resource.h>
#define VELMO_HAS_RLIMIT 1
#endif

namespace velmo::open_files {

long raiseToHardLimit()
{
#ifdef VELMO_HAS_RLIMIT
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return -1;
    if (limit.rlim_cur < limit.rlim_max) {
        const rlim_t before = limit.rlim_cur;
        limit.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            qCWarning(lcApp) << "cannot raise the open-file limit from" << qulonglong(before);
            limit.rlim_cur = before;
        } else {
            qCInfo(lcApp) << "open-file limit raised from" << qulonglong(before) << "to"
                          << qulonglong(limit.rlim_cur);
        }
    }
    return limit.rlim_cur == RLIM_INFINITY ? -1 : long(limit.rlim_cur);
#else
    return -1;
#endif
}

} // namespace velmo::open_files
