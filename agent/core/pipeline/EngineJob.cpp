#include "pipeline/EngineJob.h"

#include "AgentContext.h"
#include "AgentError.h"
#include "MessageSink.h"
#include "engine/EngineBinding.h"
#include "engines/TolvexApi.h"
#include "helpers/AppMessage.h"
#include "helpers/FileHead.h"
#include "helpers/FileHelpers.h"
#include "log/FormatNow.h"
#include "log/Trace.h"
#include "pipeline/CommitGroup.h"
#include "pipeline/FileCount.h"
#include "pipeline/InUseWait.h"
#include "pipeline/JobCopies.h"
#include "pipeline/PdfOutputTag.h"
#include "pipeline/PipelineWait.h"
#include "platform/RegularFile.h"
#include "platform/SpoolFiles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <new>
#include <optional>

namespace {

constexpr int retryPauseMs = 1000;

// Seconds with one decimal in the locale's number format.
QString secondsText(qint64 ms)
{
    QLocale locale = QLocale::system();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(static_cast<double>(ms) / 1000.0, 'f', 1);
}

QString statText(int32_t status)
{
    return QStringLiteral("[Stat=") + QString::number(status) + QLatin1Char(']');
}

bool exists(const SpoolPath& path)
{
    return platform::exists(path.bytes());
}

// Stops the engine time-out timer however the attempt ends.
class TimeoutTimerRun {
public:
    explicit TimeoutTimerRun(EngineBinding& engine) : m_engine(engine)
    {
        if (m_engine.Timer_Tolvex().interval() > 0)
            m_engine.Timer_Tolvex().start();
    }
    ~TimeoutTimerRun() { m_engine.Timer_Tolvex().stop(); }
    TimeoutTimerRun(const TimeoutTimerRun&) = delete;
    TimeoutTimerRun& operator=(const TimeoutTimerRun&) = delete;

private:
    EngineBinding& m_engine;
};

} // namespace

EngineJob::EngineJob(AgentContext& context, EngineBinding& engine, CommitGroup& commits,
                     QString& debugFileName)
    : m_context(context), m_engine(engine), m_commits(commits), m_debugFileName(debugFileName)
{
}

ProcessResult EngineJob::run(const SpoolPath& path, std::unique_ptr<platform::RegularFile> opened)
{
    m_path = path;
    m_opened = std::move(opened);

    Trace::enterMethod(QStringLiteral("loadtolvex"));
    m_engine.loadTolvex();
    Trace::exitMethod(QStringLiteral("ok"));

    if (!m_engine.engineLoaded() || !m_engine.handleHeld()) {
        engineMissing();
        return ProcessResult::GoOn;
    }

    try {
        body();
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return m_result;
}

void EngineJob::engineMissing()
{
    const QString& dll = m_context.settings.engineDll;
    QString message = dll + QStringLiteral(" can't be located in the path");
    QString line = QStringLiteral("*") + dll + QStringLiteral(" can't be located*");
    switch (m_engine.loadFailure()) {
    case EngineBinding::LoadFailure::NotAnEngine:
        message = dll + QStringLiteral(" was found as ") + m_engine.loadFailureDetail() +
                  QStringLiteral(", which is no print engine library (it lacks the engine's entry points)");
        line = QStringLiteral("*") + dll + QStringLiteral(" is no engine library*");
        break;
    case EngineBinding::LoadFailure::NotLoadable:
        message = dll + QStringLiteral(" was found but cannot be loaded: ") + m_engine.loadFailureDetail();
        line = QStringLiteral("*") + dll + QStringLiteral(" cannot be loaded*");
        break;
    case EngineBinding::LoadFailure::None:
    case EngineBinding::LoadFailure::NotFound:
        break;
    }
    // Every job meets a missing engine again: the operator is told once per series.
    if (m_engine.loadTrouble().failed(message))
        ShowAppMessage(m_context.messages, message, MessageFlags::Ok);
    m_context.log.LogLine(line, false);
}

void EngineJob::body()
{
    SessionLog& log = m_context.log;
    m_context.view.setStatusFile(m_path.fileName());
    m_context.pump();
    // The engine opens the name it is given: the file system's own bytes.
    m_ansiPath = m_path.bytes();

    if (!exists(m_path)) {
        log.releaseLine();
        log.LogLine(QStringLiteral("*deleted*"), false);
        m_vanishedEarly = true;
        return;
    }

    m_inUse = skipWhileInUse(m_context, m_path, true, m_opened.get());
    if (m_inUse)
        return;
    engineStep();
}

void EngineJob::engineStep()
{
    try {
        attempts();
    } catch (const OutOfMemoryError&) {
        outOfMemory();
    } catch (const std::bad_alloc&) {
        outOfMemory();
    } catch (const AgentError& error) {
        otherError(error.className(), error.message());
    } catch (const std::exception& error) {
        otherError(QStringLiteral("Exception"), QString::fromLocal8Bit(error.what()));
    }
}

int32_t EngineJob::attempt(const SpoolPath& pdfOutput)
{
    const AgentSettings& settings = m_context.settings;
    TimeoutTimerRun timeout(m_engine);
    Trace::message(QStringLiteral("Start printfileStat"));
    if (m_engine.vDebugAvailable() && settings.debug)
        m_engine.vDebug(1, QByteArray());
    int32_t status = m_engine.printFileStat(m_ansiPath);
    if (!pdfOutput.isEmpty() && !exists(pdfOutput))
        status = TolvexMissingOutput;
    Trace::message(QStringLiteral("Return from printfileStat ") + QString::number(status));
    return status;
}

void EngineJob::attempts()
{
    SessionLog& log = m_context.log;
    Trace::message(QStringLiteral("if fileExists"));
    if (!exists(m_path)) {
        log.LogLine(QStringLiteral("*deleted*"), false);
        return;
    }
    // What goes to the engine is remembered and held open: a file that takes the name while
    // it prints is not mistaken for it, and the copies are made of what was printed.
    m_handedOver = openForHandOver();
    if (m_handedOver->notRegular()) {
        log.LogLine(QStringLiteral("*skip: not a regular file*"), false);
        m_leaveFile = true;
        return;
    }
    if (m_handedOver->linkOfAnother()) {
        log.LogLine(QStringLiteral("*skip: a link of another user*"), false);
        m_leaveFile = true;
        return;
    }

    int attemptNumber = 0;
    SpoolPath pdfOutput;
    // The tag is read from what is handed over, once: an attempt goes ahead only while the
    // name still holds that content, so a later attempt would find the same tag.
    std::optional<FileHead> head;
    QElapsedTimer stopwatch;
    for (;;) {
        stopwatch.start();
        if (!m_handedOver->isOpen()) {
            pdfOutput = findPdfOutputTag(m_path);
        } else if (!head) {
            head.emplace(*m_handedOver);
            pdfOutput = findPdfOutputTag(*head);
        }
        // Each attempt hands over the name again: when another file has taken it (also while
        // the engine answered busy), that file waits for a pass of its own.
        if (nameHoldsAnother()) {
            log.LogLine(QStringLiteral("*skip: replaced before it was printed*"), false);
            m_leaveFile = true;
            return;
        }
        m_engineStatus = attempt(pdfOutput);
        if (m_engineStatus != TolvexTryAgain)
            break;
        // Busy: try again every second without limit, unless the window is being closed.
        if (m_context.poll.closing) {
            log.LogLine(QStringLiteral("*skip*"), false);
            m_leaveFile = true;
            return;
        }
        ++attemptNumber;
        Trace::message(QStringLiteral("Retry"));
        log.LogText(QLatin1Char('-') + QString::number(attemptNumber), false);
        if (!waitWhilePumping(m_context, retryPauseMs)) {
            log.LogLine(QStringLiteral("*skip*"), false);
            m_leaveFile = true;
            return;
        }
    }
    const QString seconds = secondsText(stopwatch.elapsed());

    if (m_engineStatus == TolvexMissingOutput) {
        m_notPrinted = true;
        log.LogLine(QLatin1Char('*') + seconds + QStringLiteral("s Missing PDF-OUTPUT \"") +
                        pdfOutput.shown() + QLatin1Char('"'),
                    false);
        if (!m_context.settings.errorDir.isEmpty())
            copyPrinted(m_context.settings.errorDir);
        return;
    }
    if (m_engineStatus != TolvexDone)
        log.LogText(statText(m_engineStatus), false);
    log.LogLine(QLatin1Char('*') + seconds + QLatin1Char('s'), false);
}

void EngineJob::outOfMemory()
{
    m_context.log.LogLine(
        QStringLiteral(" *ERROR ") + FormatNow(QStringLiteral("hh:mm:ss")) + QStringLiteral("* "), false);
    m_context.log.LogLine(QStringLiteral("Windows: EOutOfMemory"), true);
    m_result = ProcessResult::FreshStartNeeded;
}

void EngineJob::otherError(const QString& className, const QString& message)
{
    SessionLog& log = m_context.log;
    const AgentSettings& settings = m_context.settings;
    log.LogLine(QStringLiteral(" * ERROR ") + FormatNow(QStringLiteral("hh:mm:ss")) + QStringLiteral("* "),
                false);
    log.LogLine(QStringLiteral("Windows: \"") + className + QStringLiteral("\": \"") + message +
                    QStringLiteral("\" "),
                false);

    m_notPrinted = true;
    m_engine.unloadTolvex();
    waitWhilePumping(m_context, 2);
    if (!settings.logFile.isEmpty())
        log.LogLine(QStringLiteral("--- unload/reload of Lumeth"), true);
    m_engine.loadTolvex();

    if (!settings.logFile.isEmpty()) {
        Trace::message(QStringLiteral("logname start"));
        if (m_engine.vDebugAvailable() && !debugRerun())
            return;
    }
    if (!settings.errorDir.isEmpty())
        copyPrinted(settings.errorDir);
}

bool EngineJob::debugRerun()
{
    SessionLog& log = m_context.log;
    // Beside the session log.
    QString traceName = m_path.nativeName();
    traceName.replace(QLatin1Char('.'), QLatin1Char('_'));
    // Cut so that the name with its time and ".csl" is one the file system takes (255 bytes):
    // a trace file that cannot be made would ask for a restart of the agent.
    while (QFile::encodeName(traceName).size() > 255 - qsizetype(sizeof("_hh_mm_ss.csl") - 1) ||
           (!traceName.isEmpty() && traceName.back().isHighSurrogate()))
        traceName.chop(1);
    const SpoolPath debugFile = SpoolPath(m_context.settings.logFile)
                                    .folder()
                                    .child(traceName + QLatin1Char('_') +
                                           FormatNow(QStringLiteral("hh_mm_ss")) + QStringLiteral(".csl"));
    m_debugFileName = debugFile.shown();

    log.LogText(QStringLiteral("          *DEBUG MODE* (") + m_debugFileName + QLatin1Char(')'), false);
    try {
        m_engine.vDebug(1, debugFile.native().toLocal8Bit());
        log.LogLine(QStringLiteral(" #DEBUG is started# "), false);
    } catch (const AgentError&) {
        log.LogLine(QStringLiteral("upgrade the Lumeth version (10.10a at least) to create a debug file"),
                    true);
        m_engine.setVDebugAvailable(false);
    }
    Trace::message(QStringLiteral("avant debug"));

    if (m_engine.vDebugAvailable()) {
        log.LogText(QStringLiteral("          *call printFileStat* "), true);
        try {
            m_engineStatus = m_engine.printFileStat(m_ansiPath);
            // Nothing follows the re-run's status: it ends the line, so the next file's entry
            // begins a line of its own.
            log.LogLine(statText(m_engineStatus), false);
        } catch (const AgentError&) {
            log.LogLine(QStringLiteral("          *** ERROR at ") + FormatNow(QStringLiteral("hh:mm:ss")) +
                            QStringLiteral(" ***"),
                        false);
            log.LogText(QStringLiteral("          #Debug file \"") + m_debugFileName + QStringLiteral("\" "),
                        true);
            if (exists(debugFile)) {
                log.LogLine(QStringLiteral("is OK#"), false);
            } else {
                log.LogLine(QStringLiteral("does not exist#"), false);
                const SpoolPath folder = debugFile.folder();
                log.LogText(QStringLiteral("          Folder \"") + folder.shown() + QStringLiteral("\" "),
                            true);
                const bool folderThere = QFileInfo(folder.native()).isDir();
                log.LogLine(folderThere ? QStringLiteral("exists.") : QStringLiteral("DOES NOT exist."),
                            false);
                m_result = ProcessResult::FreshStartNeeded;
                return false;
            }
        }
    }
    m_engine.vDebug(0, QByteArray());
    return true;
}

bool EngineJob::copyPrinted(const QString& folder)
{
    bool made = false;
    if (m_handedOver && m_handedOver->isOpen()) {
        // Written again in place since the hand-over, also to its size with its old time put
        // back (which only the change time tells): the held file's bytes are another job's now.
        // A file moved away keeps its bytes and is still copied.
        const bool rewrittenInPlace = nameHoldsAnother() && m_handedOver->isNamedBy(m_path.bytes());
        const JobCopy copy =
            rewrittenInPlace ? JobCopy::JobChanged
                             : copyIntoFolder(m_context, m_path, folder, *m_handedOver, &m_commits.copies());
        made = copy == JobCopy::Made;
        if (copy == JobCopy::JobChanged)
            m_changedSinceHandOver = true;
    } else {
        made = copyIntoFolder(m_context, m_path, folder, &m_commits.copies());
    }
    m_copyWanted = true;
    m_copyMade = m_copyMade || made;
    return made;
}

void EngineJob::sayReplaced()
{
    m_context.log.LogLine(QLatin1Char('*') + m_path.fileName() +
                              QStringLiteral(" was replaced while it was printed: the new file is left "
                                             "for the next pass*"),
                          true);
}

void EngineJob::removeSource()
{
    std::optional<platform::FileIdentity> printed;
    if (m_handedOver && m_handedOver->isOpen())
        printed = m_handedOver->identity();
    else
        printed = platform::targetIdentity(m_path.bytes());
    m_commits.afterFlush([native = m_path.bytes(), printed] {
        // A job dropped under the same name since is the next pass's.
        const std::optional<platform::FileIdentity> now = platform::targetIdentity(native);
        if (now && printed && !platform::untouched(*now, *printed))
            return;
        platform::removeFile(native);
    });
}

std::unique_ptr<platform::RegularFile> EngineJob::openForHandOver()
{
    std::unique_ptr<platform::RegularFile> opened = std::move(m_opened);
    // The in-use wait may have let a writer finish or put another file under the name.
    if (opened && opened->isNamedBy(m_path.bytes()) && opened->rememberState())
        return opened;
    return std::make_unique<platform::RegularFile>(m_path.bytes());
}

bool EngineJob::nameHoldsAnother() const
{
    if (!m_handedOver || !m_handedOver->isOpen())
        return false;
    return nameHoldsAnother(platform::targetIdentity(m_path.bytes()));
}

bool EngineJob::nameHoldsAnother(const std::optional<platform::FileIdentity>& now) const
{
    // Touched at all since: a rewrite that kept the size and put the old time back is another
    // job too, and deleting it would lose it unprinted.
    return now && m_handedOver && m_handedOver->isOpen() &&
           !platform::untouched(*now, m_handedOver->identity());
}

void EngineJob::finish()
{
    AgentSettings& settings = m_context.settings;
    if (!m_inUse && !m_vanishedEarly && !m_leaveFile) {
        const bool missingOutputToErrors =
            !settings.errorDir.isEmpty() && m_engineStatus == TolvexMissingOutput;
        const bool backup = !settings.backupDir.isEmpty() && !missingOutputToErrors;
        // One look at the name: whether it still holds the job, another file or nothing.
        const std::optional<platform::FileIdentity> now = platform::targetIdentity(m_path.bytes());
        if (nameHoldsAnother(now) || (now && m_changedSinceHandOver)) {
            // Another job took the name while this one printed (or a writer changed it since):
            // it is left for the next pass.
            sayReplaced();
            // What was printed is copied from the file held since the hand-over, unless that
            // file itself was changed under the name: its bytes are then the new job's.
            const platform::FileIdentity& printed = m_handedOver->identity();
            const bool changedInPlace = now && now->device == printed.device && now->inode == printed.inode;
            if (backup && !changedInPlace)
                copyPrinted(settings.backupDir);
        } else if (now) {
            if (backup)
                copyPrinted(settings.backupDir);
            if (m_changedSinceHandOver) {
                // Changed while it was being copied: what stands there now was not printed.
                sayReplaced();
            } else if (m_notPrinted && m_copyWanted && !m_copyMade) {
                // Neither printed nor kept anywhere: deleting it would lose it. It is tried
                // again by the next pass and goes to its folder once there is room.
                m_context.log.LogLine(
                    QStringLiteral("*not printed and no copy made: the job stays for the next pass*"), true);
                m_leaveFile = true;
            } else {
                removeSource();
            }
        }
        if (!m_leaveFile)
            countHandledFile(m_context);
    }
    m_handedOver.reset();
    m_opened.reset();
    m_context.view.setStatusFile(QString());
    if (settings.unloadAfterEach)
        m_engine.unloadTolvex();
}
