#pragma once
#include <cstdint>

class AgentContext;

// The count that follows `count`. The counter is the agent's 32-bit one; after the largest
// count it holds, the count starts again from 1, so a count of files is never negative.
int32_t countAfter(int32_t count);

// Counts one more handled file and shows the count. When the count starts again, the restart
// cadence starts with it (this copy's start count becomes 0).
void countHandledFile(AgentContext& context);

// The number the next file's log line carries: the count it will have once it is counted.
int32_t nextFileNumber(const AgentContext& context);
