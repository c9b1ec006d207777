// Diagnosis only: preloaded into a benchmark run, it makes the flush of a file to the disk
// return at once, so that a run shows how much of its time the flush costs. With
// PELLAX_NOSYNC_UNDER set, only files under that folder skip the flush, which tells one
// flushed copy from another. Never for real use: a crash could then lose a deleted job.
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace {

using SyncFn = int (*)(int);

bool skipFlush(int fd)
{
    const char* under = std::getenv("PELLAX_NOSYNC_UNDER");
    if (!under || !*under)
        return true;
    char target[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0)
        return false;
    target[n] = '\0';
    return std::strncmp(target, under, std::strlen(under)) == 0;
}

int realSync(const char* name, int fd)
{
    auto next = reinterpret_cast<SyncFn>(dlsym(RTLD_NEXT, name));
    return next ? next(fd) : 0;
}

} // namespace

extern "C" {
int fsync(int fd)
{
    return skipFlush(fd) ? 0 : realSync("fsync", fd);
}

int fdatasync(int fd)
{
    return skipFlush(fd) ? 0 : realSync("fdatasync", fd);
}
}
