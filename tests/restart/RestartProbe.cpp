// Stands in for the agent's program in restart tests: writes the words it was started with,
// one per line, to the file named by PELLAX_PROBE_OUT, and its current folder as a last line.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    const char* out = std::getenv("PELLAX_PROBE_OUT");
    if (!out)
        return 2;
    const std::string partial = std::string(out) + ".part";
    FILE* f = std::fopen(partial.c_str(), "wb");
    if (!f)
        return 3;
    for (int i = 1; i < argc; ++i)
        std::fprintf(f, "%s\n", argv[i]);
    char cwd[4096];
    std::fprintf(f, "cwd=%s\n", getcwd(cwd, sizeof cwd) ? cwd : "?");
    std::fclose(f);
    // Renamed whole, so the test never reads half a list.
    return std::rename(partial.c_str(), out) == 0 ? 0 : 4;
}
