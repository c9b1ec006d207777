#pragma once
// The entry points of a print engine library, bound by name at run time. Every entry point
// returns a 32-bit signed result; a negative one is a failure. Texts are NUL-terminated
// 8-bit strings in the locale's encoding.
#include <cstdint>

// How an engine library marks its entry points as exported.
#if defined(_WIN32)
#define TOLVEX_EXPORT extern "C" __declspec(dllexport)
#else
#define TOLVEX_EXPORT extern "C" __attribute__((visibility("default")))
#endif

extern "C" {
typedef int32_t (*TolvexPrintFile)(const char* path);
typedef int32_t (*TolvexPrintFileStat)(const char* path, int32_t* status);
typedef int32_t (*TolvexVersionFn)(char* buffer51);
typedef int32_t (*TolvexVDebug)(int32_t mode, const char* traceFile);
typedef int32_t (*TolvexGetRetry)(void);
typedef int32_t (*TolvexSetStyle)(const char* style);
}

// Job status values.
enum TolvexStatus : int32_t {
    TolvexDone = 0,
    TolvexTryAgain = 18,
    TolvexMissingOutput = 99,
};
