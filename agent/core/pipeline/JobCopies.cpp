/*
 * Copies a job into a folder under its own file name, read either through its path or from the
 * file held open, with one shared log line for failures.
 */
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
    // The right side runs only after a failed copy; it logs and returns false, which becomes the
    // result.
    return platform::copyFileReplacing(path.bytes(), target.bytes(), later) || copyFailed(context, target);
}

JobCopy copyIntoFolder(AgentContext& context, const SpoolPath& path, const QString& folder,
                       const platform::RegularFile& handedOver, platform::DiskFlush* later)
{
    // Only the name comes from path; the bytes come from handedOver, so a file renamed over the
    // path meanwhile is not copied.
    const SpoolPath target = path.inFolder(SpoolPath(folder));
    switch (platform::copyHeldFile(handedOver, target.bytes(), later)) {
    case platform::HeldCopy::Made:
        return JobCopy::Made;
    case platform::HeldCopy::SourceChanged:
        return JobCopy::JobChanged;
    case platform::HeldCopy::Failed:
        break;
    }
    copyFailed(context, target);
    return JobCopy::Failed;
}
