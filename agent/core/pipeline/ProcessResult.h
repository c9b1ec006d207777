#pragma once

// What ProcessFile tells the polling cycle.
enum class ProcessResult {
    GoOn,             // handled, skipped or left for a later pass
    ArchiveExtracted, // an archive was unpacked: its jobs are there for a quick re-poll
    FreshStartNeeded, // the engine failed in a way that needs a new copy of the agent
};
