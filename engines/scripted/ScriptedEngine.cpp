// A stand-in print engine for tests: each job file says, in directive lines, what the engine
// answers. Every call is recorded in the file named by PELLAX_SCRIPTED_LOG.
#include "CallLog.h"
#include "JobDirectives.h"
#include "engines/TolvexApi.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace {

// What the entry points remember between calls; printFileStat and vDebug hold the mutex while they
// use it. The counts are keyed by the path as passed, so two spellings of one file count
// separately. lastJob is kept because vDebug is given no job path, yet answers from a job's
// directives.
struct EngineState {
    std::mutex mutex;
    std::map<std::string, std::size_t> callsPerPath;
    JobDirectives lastJob;
    bool traceOn = false;
    std::string traceFile;
};

EngineState& state()
{
    static EngineState s;
    return s;
}

// Records the library's own loading and unloading.
struct LifetimeRecord {
    LifetimeRecord()
    {
        // A slow start lets a test act while the agent is still loading the engine.
        if (const char* pause = std::getenv("PELLAX_SCRIPTED_LOAD_SLEEP_MS"))
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(pause)));
        appendCallLog("loaded");
    }
    ~LifetimeRecord() { appendCallLog("unloaded"); }
};
// Being at namespace scope, it is constructed when the library is loaded and destroyed when it is
// unloaded or the process exits normally.
const LifetimeRecord lifetimeRecord;

std::string textOf(const char* text)
{
    return text ? std::string(text) : std::string();
}

std::string withSlashes(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// Its callers are left out when SCRIPTED_BARE is defined, hence maybe_unused. An unset, empty or
// non-numeric variable gives the fallback.
[[maybe_unused]] int32_t envNumber(const char* name, int32_t fallback)
{
    const char* value = std::getenv(name);
    if (!value || !*value)
        return fallback;
    try {
        return static_cast<int32_t>(std::stol(value));
    } catch (const std::exception&) {
        return fallback;
    }
}

// The job file as given; a path written with backslashes is also tried with slashes.
[[maybe_unused]] JobDirectives directivesFor(const std::string& path)
{
    JobDirectives d = readJobDirectives(path);
    if (!d.readable && path.find('\\') != std::string::npos)
        d = readJobDirectives(withSlashes(path));
    return d;
}

[[maybe_unused]] void writeFile(const std::string& path, const std::string& content, bool append)
{
    std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    out << content;
}

} // namespace

TOLVEX_EXPORT int32_t printFile(const char* path)
{
    appendCallLog("printFile " + textOf(path) + " result=0");
    return 0;
}

#ifndef SCRIPTED_BROKEN
TOLVEX_EXPORT int32_t printFileStat(const char* path, int32_t* status)
{
    const std::string job = textOf(path);
    const JobDirectives d = directivesFor(job);
    // The pause comes before the lock, so a slow job does not hold up vDebug or another job's
    // call.
    if (d.sleepMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(d.sleepMs));

    EngineState& s = state();
    std::lock_guard lock(s.mutex);
    s.lastJob = d;
    // A path not met before starts at 0, and the count goes up after use: "#status: 18 0" answers
    // 18 on the first call and 0 on the second. The file is read again each time, but the count
    // carries on.
    const int32_t answer = d.statusForCall(s.callsPerPath[job]++);
    int32_t result = 0;
    // The rerun result counts only while tracing is on. With "#result: -5" and "#rerun-result: -4"
    // a call returns -5 before vDebug turns the trace on and -4 after it.
    if (s.traceOn && d.rerunResult)
        result = *d.rerunResult;
    else if (d.result)
        result = *d.result;
    if (d.createOutput && !d.pdfOutput.empty())
        writeFile(d.pdfOutput, "%PDF-1.4\n% scripted engine output\n", false);
    // A null status overrides the scripted result with -1, though the call has already been
    // counted and any output written.
    if (status)
        *status = answer;
    else
        result = -1;

    const std::string record =
        "printFileStat " + job + " result=" + std::to_string(result) + " status=" + std::to_string(answer);
    if (s.traceOn && !s.traceFile.empty())
        writeFile(s.traceFile, record + "\n", true);
    appendCallLog(record);
    return result;
}
#endif

#ifndef SCRIPTED_BARE
TOLVEX_EXPORT int32_t TolvexVersion(char* buffer51)
{
    appendCallLog("TolvexVersion");
    const char* version = std::getenv("PELLAX_SCRIPTED_VERSION");
    const std::string text = version ? version : "10.20a";
    if (buffer51) {
        std::memset(buffer51, 0, 51);
        // At most 50 bytes go into the 51 zeroed ones, so the text stays NUL-terminated however
        // long the variable is.
        std::memcpy(buffer51, text.data(), std::min<std::size_t>(text.size(), 50));
    }
    return envNumber("PELLAX_SCRIPTED_VERSION_RESULT", 0);
}

TOLVEX_EXPORT int32_t vDebug(int32_t mode, const char* traceFile)
{
    EngineState& s = state();
    std::lock_guard lock(s.mutex);
    const std::string file = textOf(traceFile);
    // The answer comes from the job printed last, or is 0 before the first one. A negative answer
    // leaves the trace state as it was.
    const int32_t result = s.lastJob.vdebugResult.value_or(0);
    if (result >= 0) {
        if (mode == 1 && !file.empty()) {
            s.traceOn = true;
            // With "#no-trace-file" tracing still counts as on, so the rerun result applies, but
            // the empty name keeps any trace from being written.
            s.traceFile = s.lastJob.noTraceFile ? std::string() : withSlashes(file);
            if (!s.traceFile.empty())
                writeFile(s.traceFile, "scripted engine trace\n", false);
        } else if (mode == 0) {
            s.traceOn = false;
            s.traceFile.clear();
        }
    }
    appendCallLog("vDebug " + std::to_string(mode) + " " + file + " result=" + std::to_string(result));
    return result;
}

TOLVEX_EXPORT int32_t getRetry(void)
{
    appendCallLog("getRetry");
    return 0;
}

TOLVEX_EXPORT int32_t setStyle(const char* style)
{
    appendCallLog("setStyle " + textOf(style));
    return envNumber("PELLAX_SCRIPTED_STYLE_RESULT", 0);
}
#endif
