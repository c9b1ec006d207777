// Stands in for the agent's program in restart tests: writes the words it was started with,
// one per line, to the file named by PELLAX_PROBE_OUT, and its current folder as a last line.
// With PELLAX_PROBE_ENV_OUT, first writes there the token key variables it inherited; with
// PELLAX_PROBE_MASK_OUT, the close signals it began with blocked; with PELLAX_PROBE_HANDED_OUT,
// what the descriptor named by PELLAX_UPLOAD_MEMORY holds.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <utility>

namespace {

bool writeKeyVariables(const char* out)
{
    FILE* f = std::fopen(out, "wb");
    if (!f)
        return false;
    for (const char* name : {"PELLAX_TOKEN_KEY", "PELLAX_TOKEN_KEY_FILE"}) {
        if (const char* value = std::getenv(name))
            std::fprintf(f, "%s=%s\n", name, value);
    }
    return std::fclose(f) == 0;
}

bool writeBlockedCloseSignals(const char* out)
{
    sigset_t blocked;
    if (::sigprocmask(SIG_BLOCK, nullptr, &blocked) != 0)
        return false;
    FILE* f = std::fopen(out, "wb");
    if (!f)
        return false;
    for (const auto& [number, name] : {std::pair{SIGTERM, "TERM"}, {SIGINT, "INT"}, {SIGHUP, "HUP"}}) {
        if (sigismember(&blocked, number) == 1)
            std::fprintf(f, "%s\n", name);
    }
    return std::fclose(f) == 0;
}

// The bytes of the hand-over as this process inherited them, or "none".
bool writeHandedBytes(const char* out)
{
    FILE* f = std::fopen(out, "wb");
    if (!f)
        return false;
    const char* variable = std::getenv("PELLAX_UPLOAD_MEMORY");
    if (!variable) {
        std::fputs("none", f);
    } else {
        char buffer[4096];
        ssize_t n = 0;
        for (off_t at = 0; (n = ::pread(std::atoi(variable), buffer, sizeof buffer, at)) > 0; at += n)
            std::fwrite(buffer, 1, size_t(n), f);
        if (n < 0)
            std::fputs("unreadable", f);
    }
    return std::fclose(f) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (const char* envOut = std::getenv("PELLAX_PROBE_ENV_OUT"); envOut && !writeKeyVariables(envOut))
        return 5;
    if (const char* maskOut = std::getenv("PELLAX_PROBE_MASK_OUT");
        maskOut && !writeBlockedCloseSignals(maskOut))
        return 6;
    if (const char* handedOut = std::getenv("PELLAX_PROBE_HANDED_OUT");
        handedOut && !writeHandedBytes(handedOut))
        return 7;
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
