// The floor of the local drain: per file exactly the work the agent must do and nothing else
// (the log opened and closed three times, one engine call through the same library, a copy to
// the backup folder, the delete). Prints the number of files and the seconds taken.
// With --durable the copy is made as a crash-safe copy is made: written unnamed in the backup
// folder, flushed to the disk, then given its name, before the job is deleted.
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

static void appendLog(const fs::path& log, const std::string& text)
{
    std::ofstream out(log, std::ios::app | std::ios::binary);
    out << text;
}

static bool durableCopy(const fs::path& source, const fs::path& target)
{
    std::ifstream in(source, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
        return false;
    const int fd = open(target.parent_path().c_str(), O_RDWR | O_CLOEXEC | O_TMPFILE, 0644);
    if (fd < 0)
        return false;
    bool ok =
        write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && fdatasync(fd) == 0;
    if (ok) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        std::error_code ignored;
        fs::remove(target, ignored);
        ok = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0;
    }
    close(fd);
    return ok;
}

int main(int argc, char** argv)
{
    const bool durable = argc == 6 && std::strcmp(argv[1], "--durable") == 0;
    if (durable) {
        --argc;
        ++argv;
    }
    if (argc != 5) {
        std::fprintf(stderr, "usage: drain_floor [--durable] INPUT_DIR BACKUP_DIR LOG_FILE ENGINE_LIBRARY\n");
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
    const auto start = std::chrono::steady_clock::now();
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(input))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    int count = 0;
    for (const auto& file : files) {
        appendLog(log, "File #" + std::to_string(count + 1) + " " + file.filename().string() + " ");
        appendLog(log, "(date) ");
        int32_t status = 0;
        printFileStat(file.c_str(), &status);
        appendLog(log, "*0.0s\r\n");
        if (durable) {
            if (!durableCopy(file, backup / file.filename())) {
                std::fprintf(stderr, "drain_floor: cannot copy %s\n", file.c_str());
                return 1;
            }
        } else {
            fs::copy_file(file, backup / file.filename(), fs::copy_options::overwrite_existing);
        }
        fs::remove(file);
        ++count;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d %.3f\n", count, seconds);
    return 0;
}
