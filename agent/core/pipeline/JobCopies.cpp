#include "pipeline/JobCopies.h"

#include "AgentContext.h"
#include "platform/FileCopy.h"

namespace {

bool copyFailed(AgentContext& context, const SpoolPath& target)
{
    context.log.LogLine(QStringLiteral("*copy failed: ") + target.shown() + QLatin1Char('*'), true);
    return false;
}

} // namespace

bool copyIntoFolder(AgentContext& context, const SpoolPath& path, const QString& folder,
                    platform::DiskFlush* later)
{
    const SpoolPath target = path.inFolder(SpoolPath(folder));
    return platform::copyFileReplacing(path.bytes(), target.bytes(), later) || copyFailed(context, target);
}

bool copyIntoFolder(AgentContext& context, const SpoolPath& path, const QString& folder,
                    const platform::RegularFile& handedOver, platform::DiskFlush* later)
{
    if (!handedOver.unchanged())
        return false;
    const SpoolPath target = path.inFolder(SpoolPath(folder));
    return platform::copyFileReplacing(handedOver.descriptor(), target.bytes(), later) ||
           copyFailed(context, target);
}
