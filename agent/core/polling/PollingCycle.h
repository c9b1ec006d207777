#pragma once
#include "AgentContext.h"
#include "PassFlags.h"
#include "PollTimer.h"
#include "RemotePass.h"
#include "log/TroubleSeries.h"
#include "path/SpoolPath.h"
#include "pipeline/StuckFiles.h"
#include "polling/ArrivalWake.h"
#include "polling/FileList.h"
#include "polling/InputLock.h"

#include <vector>

class AgentRestart;
class EngineBinding;
class Pipeline;

// The agent's heartbeat: every tick of Timer1 runs one pass over the drop folder (or the FTP
// pass when a host is set), hands each file to the pipeline and re-arms the timer. Window
// thread only. A pass never starts while another runs; a close during a pass takes effect
// after the current file.
class PollingCycle {
public:
    PollingCycle(AgentContext& context, Pipeline& pipeline, EngineBinding& engine, AgentRestart& restart);

    // Timer1; the FTP pass, the shutdown and start-up ask it by intent.
    PollTimer& timer() { return m_timer1; }
    const QTimer& Timer1() const { return m_timer1.Timer1(); }
    // The FTP pass; none until FTP mode is wired.
    void setRemotePass(RemotePass* pass) { m_remotePass = pass; }

    void Timer1Timer();
    void DisposeFileList();
    const std::vector<FileList>& fileList() const { return m_fileList; }
    // Whether another agent polls this input and this one waits.
    bool standby() const { return m_inputLock.standby(); }

private:
    enum class PassEnd { CommonTail, Ended };
    PassEnd localPass(PassFlags& flags, const SpoolPath& listFolder, const QString& mask);
    // The wake listens to the input folder's watch; one that left its folder (removed, moved away) is put on
    // the folder that stands under the name again.
    void listenToInputFolder();
    PassEnd walk(PassFlags& flags);
    bool restartTestFires() const;
    bool restartNow();
    void endSteps();
    // The finished jobs' sources go once their copies are on the disk (a pass end, a restart,
    // an error, the end).
    void commitGroup();
    void commonTail(const PassFlags& flags, uint32_t stepOneInterval);
    void logFailure(const QString& className, const QString& message);
    // A missing input folder is said once, and again once it is there (log, standard error).
    void sayWhetherInputFolderIsThere(const SpoolPath& folder);
    // Names of the listing that are never taken: each logged as a file that stays.
    void logNeverTaken(const SpoolPath& folder, const std::vector<FileList>& names);

    AgentContext& m_context;
    Pipeline& m_pipeline;
    EngineBinding& m_engine;
    AgentRestart& m_restart;
    RemotePass* m_remotePass = nullptr;
    PollTimer m_timer1;
    ArrivalWake m_arrivals;
    bool m_arrivalsHeard = false; // the input folder's watch was asked for once
    InputLock m_inputLock;
    std::vector<FileList> m_fileList;
    int64_t m_failedRestartAt = -1; // count at which starting a new copy failed
    StuckFiles m_neverTaken;
    TroubleSeries m_inputFolderMissing;
};
