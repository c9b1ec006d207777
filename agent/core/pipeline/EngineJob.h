#pragma once
#include "path/SpoolPath.h"
#include "pipeline/ProcessResult.h"
#include "platform/RegularFile.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

class AgentContext;
class CommitGroup;
class EngineBinding;

// One spool file handed to the print engine: engine load, in-use wait, the attempts with
// their busy retries and output check, the engine error handling with reload and debug
// re-run, and the finishing step (backup copy, deletion once the copy is on the disk through
// the commit group, count). Writes the rest of the file's log line after the "File #" and date
// fragments. Window thread only.
class EngineJob {
public:
    EngineJob(AgentContext& context, EngineBinding& engine, CommitGroup& commits, QString& debugFileName);

    // A failure of the error handling itself (the reload, the trace switch-off) leaves after
    // the finishing step has run. opened: the job as it was opened when it was taken, if it
    // was; it serves the in-use test and becomes what is handed to the engine, so the job is
    // not opened again.
    ProcessResult run(const SpoolPath& path, std::unique_ptr<platform::RegularFile> opened = nullptr);

private:
    // The engine did not load: said once per series, the file stays.
    void engineMissing();
    void body();
    void engineStep();
    void attempts();
    int32_t attempt(const SpoolPath& pdfOutput);
    void outOfMemory();
    void otherError(const QString& className, const QString& message);
    // False when the re-run failed and left no trace file: finish at once.
    bool debugRerun();
    void finish();
    // Copies what was handed to the engine (held open), else the file under the name. False
    // when no copy was made. A job found changed since it was handed over (also during the
    // copy) is not copied and is remembered as replaced.
    bool copyPrinted(const QString& folder);
    void sayReplaced();
    // The file opened when the job was taken while its name still leads to it, with its state
    // now; else the name opened now.
    std::unique_ptr<platform::RegularFile> openForHandOver();
    // The name holds another file than the one handed to the engine.
    bool nameHoldsAnother() const;
    // The same, where the name has just been looked at (now: what it leads to, if anything).
    bool nameHoldsAnother(const std::optional<platform::FileIdentity>& now) const;
    // The job's file leaves the drop folder once the group's copies are on the disk, unless
    // its name holds another file by then.
    void removeSource();

    AgentContext& m_context;
    EngineBinding& m_engine;
    CommitGroup& m_commits;
    QString& m_debugFileName;

    SpoolPath m_path;
    QByteArray m_ansiPath; // what the engine receives
    ProcessResult m_result = ProcessResult::GoOn;
    int32_t m_engineStatus = 0;
    bool m_inUse = false;
    bool m_vanishedEarly = false;        // gone before the in-use test: nothing to finish
    bool m_leaveFile = false;            // busy retries ended by a close: the file waits for the next run
    bool m_notPrinted = false;           // the engine failed, or the announced PDF is missing
    bool m_copyWanted = false;           // a copy into the error or backup folder was tried
    bool m_copyMade = false;             // and one of them was made
    bool m_changedSinceHandOver = false; // found by a copy: the job is another's by now
    std::unique_ptr<platform::RegularFile> m_opened;     // the job as it was taken
    std::unique_ptr<platform::RegularFile> m_handedOver; // the file as the engine got it
};
