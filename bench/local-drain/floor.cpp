// The floor of the local drain: per file exactly the work the agent must do and nothing else
// (the log opened and closed three times, one engine call through the same library, a copy to
// the backup folder, the delete). Prints the number of files and the seconds taken.
#include "engines/TolvexApi.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

static void appendLog(const fs::path& log, const std::string& text)
{
    std::ofstream out(log, std::ios::app | std::ios::binary);
    out << text;
}

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: drain_floor INPUT_DIR BACKUP_DIR LOG_FILE ENGINE_LIBRARY\n");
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
        fs::copy_file(file, backup / file.filename(), fs::copy_options::overwrite_existing);
        fs::remove(file);
        ++count;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d %.3f\n", count, seconds);
    return 0;
}
