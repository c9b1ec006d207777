// A command-line driver of an engine library: one job per call, as an administrator's
// watched-folder script would use it. Exit code 0 when the engine took the job.
#include "engines/TolvexApi.h"

#include <cstdio>
#include <dlfcn.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: engine_cli ENGINE_LIBRARY JOB_FILE\n");
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "engine_cli: %s\n", dlerror());
        return 2;
    }
    auto printFileStat = reinterpret_cast<TolvexPrintFileStat>(dlsym(library, "printFileStat"));
    if (!printFileStat) {
        std::fprintf(stderr, "engine_cli: no printFileStat\n");
        return 2;
    }
    int32_t status = 0;
    const int32_t result = printFileStat(argv[2], &status);
    return (result < 0 || (status != TolvexDone && status != TolvexTryAgain)) ? 1 : 0;
}
