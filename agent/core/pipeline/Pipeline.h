#pragma once
#include "AgentContext.h"
#include "engine/EngineBinding.h"
#include "path/SpoolPath.h"
#include "pipeline/ArchiveMemory.h"
#include "pipeline/CommitGroup.h"
#include "pipeline/FileKind.h"
#include "pipeline/ProcessResult.h"
#include "pipeline/StuckFiles.h"
#include "restart/ProcessLauncher.h"

#include <QString>

namespace platform {
struct FileState;
}

// Everything that happens to one spool file once it lies on the local disk: kind dispatch,
// engine job with retries and output check, zip extraction, batch file, "-EXEC=" program or
// associated program, backup and error copies, deletion, counting and the file's log line.
// Window thread only; pumps events between steps.
class Pipeline {
public:
    // Batch files, "-EXEC=" programs and associated programs are started through launcher.
    Pipeline(AgentContext& context, EngineBinding& engine, ProcessLauncher& launcher);

    // May raise AgentError when the engine error handling itself fails.
    ProcessResult ProcessFile(const SpoolPath& path);

    bool IsEngineJob(const SpoolPath& path) const;
    bool NeedsAsciiTransfer(const SpoolPath& name) const;
    // The output that the spool file announces with "<pdf-output=", or "".
    QString ExpectedPdfOutput(const SpoolPath& path) const;
    bool RunBatchFile(const SpoolPath& path, int showMode, bool wait);

    // The finished jobs whose sources wait for their copies to reach the disk. The polling
    // cycle and the FTP pass close it.
    CommitGroup& commits() { return m_commits; }
    // Off (a caller that hands over one file at a time): every job's flush and source removal
    // happen before ProcessFile returns. The polling cycle, which closes the group, turns it on.
    void setGroupCommit(bool on) { m_groupCommit = on; }
    bool groupCommit() const { return m_groupCommit; }

    // The last engine trace file name built by the debug re-run.
    const QString& debugFileName() const { return m_debugFileName; }

    // For tests: the memory of files that stay, with the clock it reads.
    void setStuckClockForTest(StuckFiles::Clock clock) { m_stuck = StuckFiles(std::move(clock)); }

private:
    // Everything after the file's number and name: which way the file goes.
    ProcessResult dispatch(const SpoolPath& path, const platform::FileState& info);
    // An archive: ArchiveExtracted once it was extracted whole and removed.
    ProcessResult processArchive(const SpoolPath& path);
    // An archive that cannot or may not be extracted: to the error folder when there is one.
    // True when it left the input folder that way.
    bool moveToErrorFolder(const SpoolPath& path);
    // The end of every handled file: count, repaint, clear the file field.
    void finishFile();
    // False when the program could not be started; the file then stays.
    bool startExecCommand(const SpoolPath& path);
    // The batch file or the associated program, waited for; a failure is logged and copied.
    void runAndWait(const SpoolPath& path, FileKind::Kind kind);
    // A batch file or associated program that failed: logged, copied to the error folder.
    void runFailed(const SpoolPath& path);

    AgentContext& m_context;
    EngineBinding& m_engine;
    ProcessLauncher& m_launcher;
    QString m_debugFileName;
    ArchiveMemory m_archives;
    StuckFiles m_stuck;
    CommitGroup m_commits;
    bool m_groupCommit = false;
};
