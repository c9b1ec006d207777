#include "pipeline/FileCount.h"

#include "AgentContext.h"

#include <cstdint>

void countHandledFile(AgentContext& context)
{
    int32_t& count = context.settings.filesProcessed;
    count = static_cast<int32_t>(static_cast<uint32_t>(count) + 1u);
    context.view.setFilesProcessed(count);
}

long long nextFileNumber(const AgentContext& context)
{
    return static_cast<long long>(context.settings.filesProcessed) + 1;
}
