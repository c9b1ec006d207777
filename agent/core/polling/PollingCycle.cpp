#include "polling/PollingCycle.h"

#include "AgentError.h"
#include "ShowTrayInfo.h"
#include "engine/EngineBinding.h"
#include "log/SessionLog.h"
#include "log/Trace.h"
#include "pipeline/FileKind.h"
#include "pipeline/Pipeline.h"
#include "platform/SpoolFiles.h"
#include "polling/FolderListing.h"
#include "restart/AgentRestart.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <exception>

namespace {

constexpr int DefaultListingLimit = 100;

// Clears the busy flag on every way out of a pass.
class BusyGuard {
public:
    explicit BusyGuard(bool& flag) : m_flag(flag) { m_flag = true; }
    ~BusyGuard() { m_flag = false; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    bool& m_flag;
};

} // namespace

PollingCycle::PollingCycle(AgentContext& context, Pipeline& pipeline, EngineBinding& engine,
                           AgentRestart& restart)
    : m_context(context), m_pipeline(pipeline), m_engine(engine), m_restart(restart),
      m_timer1(context.poll, [this] { Timer1Timer(); }), m_arrivals([this] { m_timer1.wakeEarly(); }),
      m_inputLock(context)
{
    m_pipeline.setGroupCommit(true);
}

void PollingCycle::DisposeFileList()
{
    m_fileList.clear();
    m_fileList.shrink_to_fit();
}

void PollingCycle::Timer1Timer()
{
    PollState& poll = m_context.poll;
    AgentSettings& s = m_context.settings;
    if (poll.passRunning) {
        // A cancelled close question switched the timer on mid-pass; the running pass re-arms it.
        m_timer1.hold();
        return;
    }
    if (!m_inputLock.mayPoll()) {
        // Another agent polls this input: this one looks again after one poll interval.
        m_timer1.resume();
        return;
    }
    BusyGuard busy(poll.passRunning);
    Trace::enterMethod(QStringLiteral("Timer1Timer"));

    m_timer1.startOfPass();
    const uint32_t stepOneInterval = poll.savedInterval;
    PassFlags flags;
    DisposeFileList();
    m_context.view.startTrayAnimation();
    m_context.view.setStatus(QStringLiteral("Processing files in ") + s.inputDir + QStringLiteral("..."));
    m_context.pump();

    // The scan mask is the folder followed by the pattern; a pattern may name a sub-folder.
    const SpoolPath scan(s.scanMask);
    const bool maskHasFolder =
        s.scanMask.contains(QLatin1Char('/')) || s.scanMask.contains(QLatin1Char('\\'));
    const SpoolPath listFolder = maskHasFolder ? scan.folder() : SpoolPath(s.inputDir);
    const QString mask = scan.nativeName();

    PassEnd end = PassEnd::CommonTail;
    if (s.ftpHost.isEmpty()) {
        listenToInputFolder();
        m_arrivals.startOfPass();
        end = localPass(flags, listFolder, mask);
    } else if (m_remotePass) {
        end = m_remotePass->run(flags) ? PassEnd::CommonTail : PassEnd::Ended;
    } else {
        Trace::warning(QStringLiteral("FTP mode without an FTP pass"));
    }
    commitGroup();
    if (end == PassEnd::CommonTail)
        commonTail(flags, stepOneInterval);
    Trace::exitMethod(QStringLiteral("Timer1Timer"));
}

void PollingCycle::listenToInputFolder()
{
    InUseTest& inUse = m_context.inUseTest;
    if (inUse.watchLeftTheFolder()) {
        // Removed and made again, or moved away and another put in its place: without a watch
        // the new folder's files would wait for the interval, and another user's for the quiet
        // period of the in-use test.
        const QString folder = SpoolPath(m_context.settings.inputDir).native();
        if (QFileInfo(folder).isDir()) {
            m_arrivals.listen(nullptr); // off the old watch before it goes
            Trace::message(inUse.watchFolder(folder)
                               ? QStringLiteral("The input folder is watched again")
                               : QStringLiteral("No watch on the input folder made again: new files are seen "
                                                "at the poll interval"));
            m_arrivalsHeard = false;
        }
    }
    if (!m_arrivalsHeard) {
        // The watch start-up put on the input folder, shared with the in-use test.
        m_arrivals.listen(inUse.watch());
        m_arrivalsHeard = true;
    }
}

PollingCycle::PassEnd PollingCycle::localPass(PassFlags& flags, const SpoolPath& listFolder,
                                              const QString& mask)
{
    const AgentSettings& s = m_context.settings;
    const PollState& poll = m_context.poll;
    const SpoolPath inputFolder(s.inputDir);
    sayWhetherInputFolderIsThere(listFolder);
    try {
        // Archives first, whatever the pattern: they may hold the jobs of this pass.
        std::vector<FileList> neverTaken;
        for (const FileList& archive : ListFolder(listFolder, QStringLiteral("*.zip"), -1, &neverTaken)) {
            // Quick re-poll only for an archive that was unpacked: one left in place (damaged,
            // in use) would otherwise be retried ten times a second.
            if (m_pipeline.ProcessFile(inputFolder.child(archive.nativeName)) ==
                ProcessResult::ArchiveExtracted)
                flags.quickRepoll = true;
            if (poll.closing)
                break;
        }
        if (!poll.closing) {
            const int limit =
                s.restartAfter > 0 ? s.restartAfter : (s.restartAfter == 0 ? DefaultListingLimit : -1);
            m_fileList = ListFolder(listFolder, mask, limit, &neverTaken);
            logNeverTaken(listFolder, neverTaken);
            if (s.sortOrder != QLatin1Char(' ')) {
                const QChar order = s.sortOrder;
                std::sort(m_fileList.begin(), m_fileList.end(),
                          [order](const FileList& a, const FileList& b) {
                              return CompareFileList(a, b, order) < 0;
                          });
            }
            const size_t listed = m_fileList.size();
            const int32_t countBefore = s.filesProcessed;
            if (walk(flags) == PassEnd::Ended)
                return PassEnd::Ended;
            // A listing cut off at its limit left files behind: they come at once, as after an
            // archive. Only when this pass got somewhere, so files that all stay (in use) are
            // looked at again after the interval, not ten times a second.
            if (limit > 0 && listed >= size_t(limit) && s.filesProcessed != countBefore)
                flags.quickRepoll = true;
        }
    } catch (const AgentError& e) {
        logFailure(e.className(), e.message());
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("std::exception"), QString::fromLocal8Bit(e.what()));
    } catch (...) {
        logFailure(QStringLiteral("unknown"), QString());
    }
    DisposeFileList();
    // A restart after an engine failure also ends through here, so the log gets both blocks.
    // -QUIT only spares the close question: it never ends a pass by itself.
    if (poll.closing || m_context.lifetime.handedOver()) {
        endSteps();
        return PassEnd::Ended;
    }
    return PassEnd::CommonTail;
}

PollingCycle::PassEnd PollingCycle::walk(PassFlags& flags)
{
    PollState& poll = m_context.poll;
    const SpoolPath inputFolder(m_context.settings.inputDir);
    const size_t count = m_fileList.size();
    for (size_t i = 0; i < count; ++i) {
        const QString name = m_fileList[i].Name;
        if (restartTestFires() && restartNow()) {
            DisposeFileList();
            return PassEnd::Ended;
        }
        poll.freshStart = false;
        const SpoolPath path = inputFolder.child(m_fileList[i].nativeName);
        if (FileKind::isPrinterSetupLeftover(name)) {
            // Never printed; one that cannot be deleted stays silently.
            platform::removeFile(path.bytes());
            continue;
        }
        flags.anyProcessed = true;
        const ProcessResult result = m_pipeline.ProcessFile(path);
        m_pipeline.commits().closeIfDue();
        if (result == ProcessResult::FreshStartNeeded) {
            if (restartNow())
                break; // the list is gone; the end steps follow once the window has closed
        }
        if (poll.closing)
            break;
    }
    return PassEnd::CommonTail;
}

bool PollingCycle::restartTestFires() const
{
    const AgentSettings& s = m_context.settings;
    return m_restart.restartDue() && s.filesProcessed != 0 && !m_context.poll.freshStart &&
           s.filesProcessed != m_failedRestartAt;
}

bool PollingCycle::restartNow()
{
    // The new copy must not find a handled job still in the folder.
    commitGroup();
    m_restart.RestartAgent();
    if (m_context.lifetime.handedOver()) {
        DisposeFileList();
        return true;
    }
    // The new copy did not start: this copy goes on and tries again after more progress.
    m_failedRestartAt = m_context.settings.filesProcessed;
    return false;
}

void PollingCycle::endSteps()
{
    commitGroup();
    m_engine.unloadTolvex();
    const AgentSettings& s = m_context.settings;
    SessionLog& log = m_context.log;
    if (!s.logFile.isEmpty()) {
        log.OpenLog(true);
        if (log.logOpen()) {
            log.writeLine(QStringLiteral("Pellax terminates after ") + QString::number(s.filesProcessed) +
                          QStringLiteral(" files."));
            log.writeLine(SessionLog::dots());
        }
        log.CloseLog();
    }
    m_context.view.closeWindow();
    m_context.lifetime.requestEnd();
}

void PollingCycle::commonTail(const PassFlags& flags, uint32_t stepOneInterval)
{
    if (flags.anyProcessed) {
        ShowTrayInfo(m_context);
        m_context.pump();
    }
    m_context.view.setStatus(QStringLiteral("Waiting...") + QString::number(stepOneInterval / 1000) +
                             QStringLiteral(" sec..."));
    m_context.view.stopTrayAnimation();
    m_context.pump();
    DisposeFileList();
    if (m_context.poll.closing) {
        // The window closed while this pass ran (FTP mode, or during the tail): end now.
        m_engine.unloadTolvex();
        m_context.lifetime.requestEnd();
        return;
    }
    if (flags.quickRepoll)
        m_timer1.quickRepoll();
    else
        m_timer1.resume();
    // A file that arrived after the listing began may not be in it.
    if (m_arrivals.endOfPass())
        m_timer1.wakeEarly();
}

void PollingCycle::sayWhetherInputFolderIsThere(const SpoolPath& folder)
{
    QString text;
    if (!QFileInfo(folder.native()).isDir()) {
        if (m_inputFolderMissing.failed())
            text = QStringLiteral("Input folder ") + folder.shown() +
                   QStringLiteral(" does not exist; waiting for it.");
    } else if (m_inputFolderMissing.recovered()) {
        text = QStringLiteral("Input folder ") + folder.shown() + QStringLiteral(" is there; polling it.");
    }
    if (text.isEmpty())
        return;
    Trace::warning(text);
    m_context.log.LogLine(text, true);
    m_context.messages.note(text);
}

void PollingCycle::logNeverTaken(const SpoolPath& folder, const std::vector<FileList>& names)
{
    const QString outcome = QStringLiteral("*skip: the name holds a backslash*");
    for (const FileList& entry : names) {
        const SpoolPath path = folder.child(entry.nativeName);
        const platform::FileState state = platform::fileState(path.bytes());
        if (m_neverTaken.stayed(path.native(), {state.size, state.modified}, outcome))
            m_context.log.LogLine(QStringLiteral("File ") + path.fileName() + QLatin1Char(' ') + outcome,
                                  true);
    }
}

void PollingCycle::commitGroup()
{
    try {
        m_pipeline.commits().close();
    } catch (const std::exception& e) {
        // A source that could not be removed stays and is handled again.
        Trace::error(QStringLiteral("commit group: ") + QString::fromLocal8Bit(e.what()));
    }
}

void PollingCycle::logFailure(const QString& className, const QString& message)
{
    commitGroup();
    // The pass ends here; the file stays in the drop folder for the next pass.
    Trace::error(QStringLiteral("pass ended by ") + className + QStringLiteral(": ") + message);
    m_context.log.LogLine(QStringLiteral("*pass ended* \"") + className + QStringLiteral("\": \"") + message +
                              QLatin1Char('"'),
                          true);
}
