// The floor of the local drain: per file exactly the work the agent must do and nothing else
// (the log opened and closed three times, one engine call through the same library, a copy to
// the backup folder, the delete). Prints the number of files and the seconds taken.
// With --durable the copy is made as a crash-safe copy is made one job at a time: written
// unnamed in the backup folder, flushed to the disk, then given its name, before the job is
// deleted. With --group the copies are written unnamed and named without a flush of their own;
// a group of up to 100 jobs, or of the jobs begun within 50 ms of its first, closes with one
// flush of their data (every copy's write-back started first) and of the backup folder's
// entries, and only then are its jobs deleted.
#include "engines/TolvexApi.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

static void appendLog(const fs::path& log, const std::string& text)
{
    std::ofstream out(log, std::ios::app | std::ios::binary);
    out << text;
}

// The copy written unnamed and then named; its descriptor is returned open (-1 on failure) so
// that the caller flushes it when it chooses.
static int namedCopy(const fs::path& source, const fs::path& target, bool flushFirst)
{
    std::ifstream in(source, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
        return -1;
    const int fd = open(target.parent_path().c_str(), O_RDWR | O_CLOEXEC | O_TMPFILE, 0644);
    if (fd < 0)
        return -1;
    bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
              (!flushFirst || fdatasync(fd) == 0);
    if (ok) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        std::error_code ignored;
        fs::remove(target, ignored);
        ok = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0;
    }
    if (!ok) {
        close(fd);
        return -1;
    }
    return fd;
}

// Jobs whose copies are named but not yet known to be on the disk, with their descriptors.
struct Group {
    std::vector<int> copies;
    std::vector<fs::path> sources;
    Clock::time_point firstStarted;

    bool close(const fs::path& backup)
    {
        bool ok = true;
        // As the agent's group flush: every copy's write-back is started before the first wait.
        for (int fd : copies)
            sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        for (int fd : copies) {
            ok = fdatasync(fd) == 0 && ok;
            ::close(fd);
        }
        const int folder = open(backup.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ok = folder >= 0 && fsync(folder) == 0 && ok;
        if (folder >= 0)
            ::close(folder);
        if (ok)
            for (const fs::path& source : sources)
                fs::remove(source);
        copies.clear();
        sources.clear();
        return ok;
    }
};

int main(int argc, char** argv)
{
    const bool durable = argc == 6 && std::strcmp(argv[1], "--durable") == 0;
    const bool grouped = argc == 6 && std::strcmp(argv[1], "--group") == 0;
    if (durable || grouped) {
        --argc;
        ++argv;
    }
    if (argc != 5) {
        std::fprintf(
            stderr,
            "usage: drain_floor [--durable | --group] INPUT_DIR BACKUP_DIR LOG_FILE ENGINE_LIBRARY\n");
        return 2;
    }
    const fs::path input = argv[1], backup = argv[2], log = argv[3];
    void* library = dlopen(argv[4], RTLD_NOW | RTLD_LOCAL);
    auto printFileStat =
        library ? reinterpret_cast<TolvexPrintFileStat>(dlsym(library, "printFileStat")) : nullptr;
    if (!printFileStat) {
        std::fprintf(stderr, "drain_floor: cannot bind the engine\n");
        return 2;
    }
    const auto start = Clock::now();
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(input))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    int count = 0;
    Group group;
    for (const auto& file : files) {
        const auto started = Clock::now();
        appendLog(log, "File #" + std::to_string(count + 1) + " " + file.filename().string() + " ");
        appendLog(log, "(date) ");
        int32_t status = 0;
        printFileStat(file.c_str(), &status);
        appendLog(log, "*0.0s\r\n");
        const fs::path target = backup / file.filename();
        if (durable || grouped) {
            const int fd = namedCopy(file, target, durable);
            if (fd < 0) {
                std::fprintf(stderr, "drain_floor: cannot copy %s\n", file.c_str());
                return 1;
            }
            if (durable) {
                close(fd);
                fs::remove(file);
            } else {
                if (group.sources.empty())
                    group.firstStarted = started;
                group.copies.push_back(fd);
                group.sources.push_back(file);
            }
        } else {
            fs::copy_file(file, target, fs::copy_options::overwrite_existing);
            fs::remove(file);
        }
        ++count;
        if (grouped &&
            (group.sources.size() >= 100 ||
             Clock::now() - group.firstStarted >= std::chrono::milliseconds(50)) &&
            !group.close(backup)) {
            std::fprintf(stderr, "drain_floor: the flush of a group failed\n");
            return 1;
        }
    }
    if (grouped && !group.sources.empty() && !group.close(backup)) {
        std::fprintf(stderr, "drain_floor: the flush of a group failed\n");
        return 1;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%d %.3f\n", count, seconds);
    return 0;
}
