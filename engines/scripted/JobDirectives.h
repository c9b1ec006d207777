#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What a job file tells the scripted engine to do. Directive lines may stand anywhere in the
// file; the first occurrence of each wins.
struct JobDirectives {
    bool readable = false;
    std::vector<int32_t> statuses;       // "#status: 18 18 0"; the last one repeats; empty means 0
    bool createOutput = false;           // "#create-output"
    std::optional<int32_t> result;       // "#result: -5"
    int32_t sleepMs = 0;                 // "#sleep-ms: 1500"
    std::optional<int32_t> rerunResult;  // "#rerun-result: -4"
    bool noTraceFile = false;            // "#no-trace-file"
    std::optional<int32_t> vdebugResult; // "#vdebug-result: -3"
    std::string pdfOutput;               // the "<pdf-output=PATH>" tag's path, backslashes turned to "/"

    int32_t statusForCall(std::size_t callIndex) const;
};

// Reads the directives of one job file; a file that cannot be read gives the defaults.
JobDirectives readJobDirectives(const std::string& path);
