// Core dumps off for the agent itself, the limit it was given back for the programs it starts.
#include "platform/CoreDumps.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

rlim_t softCoreLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_CORE, &limit);
    return limit.rlim_cur;
}

// Runs the check in a child of its own: the test process keeps its own dumpability and limit.
int inChild(int (*check)())
{
    const pid_t child = fork();
    if (child == 0)
        _exit(check());
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

} // namespace

TEST(CoreDumps, OffForTheAgentAndGivenBackAroundAChildStart)
{
    const int failed = inChild([] {
        const rlimit given{RLIM_INFINITY, RLIM_INFINITY};
        if (setrlimit(RLIMIT_CORE, &given) != 0)
            return 10;
        if (!platform::disableCoreDumps())
            return 1;
        if (prctl(PR_GET_DUMPABLE) != 0)
            return 2;
        if (softCoreLimit() != 0)
            return 3;
        {
            const platform::ChildCoreLimit childLimit;
            if (softCoreLimit() != RLIM_INFINITY)
                return 4;
            if (prctl(PR_GET_DUMPABLE) != 0)
                return 5; // the agent stays not dumpable meanwhile
        }
        return softCoreLimit() == 0 ? 0 : 6;
    });
    EXPECT_EQ(failed, 0) << "1 refused, 2 still dumpable, 3 limit kept, 4 not given back, 5 dumpable, 6 not "
                            "lowered again";
}
