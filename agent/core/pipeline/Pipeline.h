#pragma once
#include "AgentContext.h"
#include "engine/EngineBinding.h"

#include <QString>

// Everything that happens to one spool file once it lies on the local disk: kind dispatch,
// engine job with retries and output check, zip extraction, batch file, "-EXEC=" program or
// associated program, backup and error copies, deletion, counting and the file's log line.
// Window thread only; pumps events between steps.
class Pipeline {
public:
    Pipeline(AgentContext& context, EngineBinding& engine);

    // Returns "zip" after an extracted archive, "error" when the agent needs a fresh start,
    // "" otherwise. May raise AgentError when the engine error handling itself fails.
    QString ProcessFile(const QString& path);

    bool IsEngineJob(const QString& path) const;
    bool NeedsAsciiTransfer(const QString& name) const;
    // The output that the spool file announces with "<pdf-output=", or "".
    QString ExpectedPdfOutput(const QString& path) const;
    bool RunBatchFile(const QString& path, int showMode, bool wait);

    // The last engine trace file name built by the debug re-run.
    const QString& debugFileName() const { return m_debugFileName; }

private:
    QString nonEngineDispatch(const QString& path);
    // False when the archive was left where it is (in use or unreadable).
    bool extractArchive(const QString& path);
    // False when the program could not be started; the file then stays.
    bool startExecCommand(const QString& path);
    // A batch file or associated program that failed: logged, copied to the error folder.
    void runFailed(const QString& path);

    AgentContext& m_context;
    EngineBinding& m_engine;
    QString m_debugFileName;
};
