#include "CoreDumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace platform {

namespace {

// The limit the agent started with; known once disableCoreDumps lowered it.
struct rlimit startLimit {};
bool lowered = false;

} // namespace

bool disableCoreDumps()
{
    const bool notDumpable = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    rlimit limit{};
    if (::getrlimit(RLIMIT_CORE, &limit) != 0)
        return false;
    startLimit = limit;
    // Only the soft limit: the hard one stays, so that children can be given theirs back.
    limit.rlim_cur = 0;
    lowered = ::setrlimit(RLIMIT_CORE, &limit) == 0;
    return notDumpable && lowered;
}

ChildCoreLimit::ChildCoreLimit()
{
    if (lowered)
        ::setrlimit(RLIMIT_CORE, &startLimit);
}

ChildCoreLimit::~ChildCoreLimit()
{
    if (lowered) {
        rlimit limit = startLimit;
        limit.rlim_cur = 0;
        ::setrlimit(RLIMIT_CORE, &limit);
    }
}

} // namespace platform
