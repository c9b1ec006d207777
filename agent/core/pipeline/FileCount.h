#pragma once
class AgentContext;

// Counts one more handled file and shows the count. The counter is the agent's 32-bit one:
// it wraps as such a counter does instead of overflowing.
void countHandledFile(AgentContext& context);

// The number the next file's log line carries: the count plus one, without overflow.
long long nextFileNumber(const AgentContext& context);
