#include "pipeline/JobCopies.h"

#include "AgentContext.h"
#include "pipeline/FileKind.h"
#include "platform/FileCopy.h"
#include "platform/NativePath.h"

bool copyIntoFolder(AgentContext& context, const QString& path, const QString& folder)
{
    const QString target = folder + FileKind::fileNamePart(path);
    if (platform::copyFileReplacing(platform::nativePath(path), platform::nativePath(target)))
        return true;
    context.log.LogLine(QStringLiteral("*copy failed: ") + target + QLatin1Char('*'), true);
    return false;
}
