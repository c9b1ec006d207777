/*
 * Advances the file counter held in the settings; counting and numbering share one step rule, so
 * they agree.
 */
#include "pipeline/FileCount.h"

#include "AgentContext.h"

#include <limits>

int32_t countAfter(int32_t count)
{
    return count == std::numeric_limits<int32_t>::max() ? 1 : count + 1;
}

void countHandledFile(AgentContext& context)
{
    AgentSettings& s = context.settings;
    // Tested before the increment: afterwards a wrapped count of 1 looks like a first file.
    if (s.filesProcessed == std::numeric_limits<int32_t>::max())
        s.startCount = 0;
    s.filesProcessed = countAfter(s.filesProcessed);
    context.view.setFilesProcessed(s.filesProcessed);
}

int32_t nextFileNumber(const AgentContext& context)
{
    return countAfter(context.settings.filesProcessed);
}
