#include "pipeline/JobCopies.h"

#include "AgentContext.h"
#include "platform/FileCopy.h"

bool copyIntoFolder(AgentContext& context, const SpoolPath& path, const QString& folder)
{
    const SpoolPath target = path.inFolder(SpoolPath(folder));
    if (platform::copyFileReplacing(path.native(), target.native()))
        return true;
    context.log.LogLine(QStringLiteral("*copy failed: ") + target.shown() + QLatin1Char('*'), true);
    return false;
}
