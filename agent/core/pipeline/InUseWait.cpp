/*
 * Tests a file up to twice, with one pumped pause between, and turns the answer into go ahead
 * (false) or skip (true).
 */
#include "pipeline/InUseWait.h"

#include "AgentContext.h"
#include "pipeline/PipelineWait.h"

namespace {
constexpr int inUsePauseMs = 1000;
}

bool skipWhileInUse(AgentContext& context, const SpoolPath& path, bool markStatusFile,
                    const platform::RegularFile* held)
{
    // A file that goes ahead has its line written as it grows.
    if (!context.inUseTest.inUse(path, held)) {
        context.log.releaseLine();
        return false;
    }
    if (markStatusFile)
        context.view.setStatusFile(QStringLiteral("*WAIT FOR* ") + context.view.statusFile());
    context.log.LogText(QStringLiteral("*file in use* "), false);
    context.pump();
    waitWhilePumping(context, inUsePauseMs);
    // A writer that finished during the pause costs only the delay; the setting below matters only
    // if this second test still finds one.
    if (!context.inUseTest.inUse(path, held)) {
        context.log.releaseLine();
        return false;
    }
    if (!context.settings.checkEnabled) {
        context.log.LogText(QStringLiteral("// file seems to be in use (processed anyway)"), false);
        context.log.releaseLine();
        return false;
    }
    // Not released here: ProcessFile finds the line still held and lets StuckFiles decide whether
    // to show it.
    context.log.LogLine(QStringLiteral("*skip*"), false);
    return true;
}
