#pragma once
#include "AgentContext.h"
#include "FtpTransferType.h"
#include "PassFlags.h"
#include "PollTimer.h"
#include "RefusedDeletes.h"
#include "RemotePass.h"
#include "UploadCheck.h"
#include "UploadMemory.h"
#include "log/TroubleSeries.h"
#include "path/SpoolPath.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

class AgentRestart;
class EngineBinding;
class FtpClient;
class Pipeline;

// The FTP pass of the polling cycle: keeps the FTP session alive (login, retry series,
// session test, folder walk), fetches each matching file into the work folder, hands it to
// ProcessFile and deletes it on the server once handled and its copies are on the disk (the
// pipeline's commit group). Window thread only; every server
// operation runs on the client's worker thread while events keep running.
class FtpPass : public RemotePass {
public:
    // Fixed by the program: a failed login is tried again every 30 s, seven times in all.
    static constexpr int LoginRetryInterval = 30000;
    static constexpr int LoginAttempts = 7;

    FtpPass(AgentContext& context, Pipeline& pipeline, EngineBinding& engine, AgentRestart& restart,
            PollTimer& timer1, FtpClient& ftp);

    // Runs the pass; true when it goes on to the common tail, false when it ended at once.
    bool run(PassFlags& flags) override;

    // True when a session is open, alive and in the input folder. On failure the status,
    // the log line and the next tick are already set.
    bool EnsureFtpSession();

    // For tests only: a shorter wait between login attempts.
    void setLoginRetryIntervalForTest(int milliseconds) { m_retryInterval = milliseconds; }
    // For tests only: how long what the server says about a file must stay the same.
    void setSettleTimeForTest(std::chrono::milliseconds time) { m_uploads.setSettleTime(time); }

private:
    enum class Fetch {
        Whole,   // the job is in the work folder
        Refused, // the server refused the download
        Skipped, // still being uploaded, or not worth fetching yet: it stays on the server
    };

    // The pass itself; true when it goes on to the common tail.
    bool walkServer(PassFlags& flags);
    // Downloads one file and, unless "-NOCHECK", makes sure it is the whole upload; the names
    // after it in the listing may share its second look at the server.
    Fetch fetchFile(const QString& name, const SpoolPath& localPath, FtpTransferType type,
                    const QStringList& laterNames);
    // The names from `from` on that the upload check needs facts of and does not have yet.
    QStringList factsToAsk(const QStringList& names, qsizetype from);
    // Text where the name says the file must come as text, else the command line's choice.
    FtpTransferType transferTypeFor(const SpoolPath& localPath) const;
    // While the job in hand is with the engine, the download of the next name of the listing
    // (one file ahead), where the walk would fetch it at its turn without another question.
    void startAhead(const QStringList& names, qsizetype current, const SpoolPath& currentPath);
    // A file fetched ahead whose turn did not come: waited for and removed from the work folder.
    void dropAhead();
    // The input that the upload check's memory belongs to.
    UploadMemory::Input uploadInput() const;
    // What the check knows of these files (the ones still to come), for the new copy that a
    // restart starts, so that it need not wait for them once more.
    QByteArray uploadMemoryFor(const QStringList& names) const;
    // Takes what the copy before this one knew, if it handed anything over (once).
    void recallHandedMemory();
    // The files whose delete the server refused, kept in the work folder for this input.
    RefusedDeletes& refusedDeletes();
    // True for a file whose delete was refused and that stayed as it was: it is passed over.
    bool refusedDeleteUnchanged(const QString& name);
    // A refused delete is logged and remembered with what the server stated about the file
    // handled (and its bytes where that cannot tell); a lost connection still ends the pass.
    void deleteOnServer(const QString& name, const RemoteFacts& judged, const QByteArray& digest);
    // The rest of a failed login: the status, the next attempt or the end of the agent.
    bool retryLogin();
    void loginFailed(const std::exception& failure);
    // A line for the operator: the session log, the trace and, headless, standard error.
    void sayOnce(const QString& text);
    // The delete of a handled file, run once the group's copies are on the disk.
    void deleteWhenCommitted(const QString& name, const RemoteFacts& judged, const QByteArray& digest);
    // Closes the commit group; false when its deletes found no session (the pass ends).
    bool commitGroup();
    bool walkInputFolder();
    void lostConnection(const QString& logText, bool pumpFirst);
    void quitSession();
    // A download that did not fit the work folder, and the next one that did: said once each
    // in the log and on standard error.
    void workFolderFailed(const QString& reason);
    void workFolderWorks();

    AgentContext& m_context;
    Pipeline& m_pipeline;
    EngineBinding& m_engine;
    AgentRestart& m_restart;
    PollTimer& m_timer1;
    FtpClient& m_ftp;
    int m_retryInterval = LoginRetryInterval;
    UploadCheck m_uploads;
    std::unique_ptr<RefusedDeletes> m_refused;
    std::optional<int32_t> m_failedRestartAt; // the count at which no new copy could be started
    TroubleSeries m_workFolderTrouble;
    TroubleSeries m_loginTrouble;
    bool m_noSessionForDeletes = false; // a group's deletes gave up on the session
    struct Ahead {
        QString name;
        qsizetype index; // in the pass's listing
        SpoolPath localPath;
    };
    std::optional<Ahead> m_ahead; // the download ahead of its turn
};
