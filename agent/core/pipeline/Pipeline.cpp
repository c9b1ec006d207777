#include "pipeline/Pipeline.h"

#include "helpers/OutsideText.h"
#include "helpers/TimeFormat.h"
#include "log/Trace.h"
#include "pipeline/AssociatedProgram.h"
#include "pipeline/EngineJob.h"
#include "pipeline/FileCount.h"
#include "pipeline/FileKind.h"
#include "pipeline/InUseWait.h"
#include "pipeline/JobCopies.h"
#include "pipeline/PdfOutputTag.h"
#include "pipeline/ZipExtractor.h"
#include "platform/Programs.h"
#include "platform/RegularFile.h"
#include "platform/SpoolFiles.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <memory>

namespace {

constexpr int batchShowMode = 5;  // show the window in its current size and position
constexpr int normalShowMode = 1; // a normal window

// The locale's short date and long time, the time left out at midnight exactly.
QString fileDateText(const QDateTime& when)
{
    const QLocale locale = QLocale::system();
    QString text = locale.toString(when.date(), QLocale::ShortFormat);
    if (when.time() != QTime(0, 0)) {
        // The long time format without the time zone.
        text += QLatin1Char(' ') +
                locale.toString(when.time(), timeFormatWithoutZone(locale.timeFormat(QLocale::LongFormat)));
    }
    return text;
}

} // namespace

Pipeline::Pipeline(AgentContext& context, EngineBinding& engine, ProcessLauncher& launcher)
    : m_context(context), m_engine(engine), m_launcher(launcher)
{
    m_commits.setFlushFailedNotice([this](const QString& reason, int jobs) {
        const QString text = QStringLiteral("Copies could not be flushed to the disk (") + reason +
                             QStringLiteral("); %1 handled jobs stay and are handled again.").arg(jobs);
        Trace::warning(text);
        m_context.log.LogLine(text, true);
    });
}

ProcessResult Pipeline::ProcessFile(const SpoolPath& path)
{
    SessionLog& log = m_context.log;
    // An archive that stayed after a failed run was logged then; it waits quietly for a change.
    if (m_archives.isHeld(path.bytes()))
        return ProcessResult::GoOn;

    // The file's lines written back to back share one open of the log, until the agent waits.
    const SessionLog::Burst burst(log);
    // The line is held until the file goes ahead: one that stays where it is (in use, a name
    // never taken, no engine) is logged only as StuckFiles says.
    log.holdLine();
    log.LogText(QStringLiteral("File #") + QString::number(nextFileNumber(m_context)) + QLatin1Char(' ') +
                    path.fileName() + QLatin1Char(' '),
                true);
    const qsizetype outcomeFrom = log.heldText().size();
    // One look at the disk: everything below is judged on it.
    const platform::FileState info = platform::fileState(path.bytes());
    const StuckFiles::Version version{info.size, info.modified};
    ProcessResult result = ProcessResult::GoOn;
    m_commits.jobStarts();
    try {
        result = dispatch(path, info);
    } catch (...) {
        if (!m_groupCommit)
            m_commits.close();
        log.releaseLine();
        m_stuck.gone(path.native());
        throw;
    }
    if (!m_groupCommit)
        m_commits.close();
    if (!log.holdingLine()) {
        m_stuck.gone(path.native());
    } else if (m_stuck.stayed(path.native(), version, log.heldText().mid(outcomeFrom))) {
        log.releaseLine();
    } else {
        log.dropLine();
    }
    return result;
}

ProcessResult Pipeline::dispatch(const SpoolPath& path, const platform::FileState& info)
{
    SessionLog& log = m_context.log;
    if (FileKind::isNeverTaken(path.nativeName()) && info.exists) {
        log.LogLine(QStringLiteral("*skip: the name holds a backslash*"), false);
        return ProcessResult::GoOn;
    }
    if (!info.exists) {
        log.releaseLine();
        log.LogLine(QStringLiteral("*deleted*"), false);
        return ProcessResult::GoOn;
    }
    // A pipe or a device under a job's name (often through a link) is never opened for real: it
    // could block the agent or feed it without end. It stays where it is. A regular file stays
    // open for an engine job: the one open of the job serves all that the agent reads of it.
    auto opened = std::make_unique<platform::RegularFile>(path.bytes());
    if (opened->notRegular()) {
        log.LogLine(QStringLiteral("*skip: not a regular file*"), false);
        return ProcessResult::GoOn;
    }
    if (opened->linkOfAnother()) {
        log.LogLine(QStringLiteral("*skip: a link of another user*"), false);
        return ProcessResult::GoOn;
    }
    const QDateTime& modified = info.modified;
    if (modified.isValid())
        log.LogText(QLatin1Char('(') + fileDateText(modified) + QStringLiteral(") "), false);
    else
        log.LogText(QStringLiteral("(*date?*) "), false);

    const FileKind::Kind kind = FileKind::classify(m_context.settings, path, true);
    if (kind != FileKind::Kind::EngineJob)
        opened.reset();
    // A started program gets its arguments as text: a name whose bytes are none would reach it
    // as another name, and the file would be deleted as if it had been handed on.
    if (FileKind::startsProgram(kind) && !path.isText()) {
        log.LogLine(QStringLiteral("*skip: a program cannot be given this name*"), false);
        return ProcessResult::GoOn;
    }
    switch (kind) {
    case FileKind::Kind::EngineJob:
        return EngineJob(m_context, m_engine, m_commits, m_debugFileName).run(path, std::move(opened));
    case FileKind::Kind::Archive:
        return processArchive(path);
    case FileKind::Kind::ExecProgram:
        log.releaseLine();
        log.LogLine(QStringLiteral("run ") + SpoolPath(m_context.settings.execCommand).shown(), true);
        if (!startExecCommand(path))
            return ProcessResult::GoOn;
        break;
    case FileKind::Kind::BatchFile:
    case FileKind::Kind::AssociatedProgram:
        log.releaseLine();
        runAndWait(path, kind);
        break;
    }
    platform::removeFile(path.bytes());
    finishFile();
    return ProcessResult::GoOn;
}

void Pipeline::runAndWait(const SpoolPath& path, FileKind::Kind kind)
{
    const bool batch = kind == FileKind::Kind::BatchFile;
    m_context.log.LogLine(batch ? QStringLiteral("*bat*") : QStringLiteral("*shell*"), true);
    try {
        // A close ends the wait for the batch file or the opened program, which is left running.
        const bool ran =
            batch ? RunBatchFile(path, batchShowMode, true)
                  : ShellExecute_AndWait(
                        m_launcher, path, QString(), SpoolPath(), normalShowMode, m_context.messages,
                        [this] { m_context.pump(); }, [this] { return m_context.poll.closing; }) == 0;
        if (!ran)
            runFailed(path);
    } catch (const std::exception&) {
        runFailed(path);
    }
}

void Pipeline::finishFile()
{
    countHandledFile(m_context);
    m_context.pump();
    m_context.view.repaintWindow();
    m_context.view.setStatusFile(QString());
}

ProcessResult Pipeline::processArchive(const SpoolPath& path)
{
    SessionLog& log = m_context.log;
    if (skipWhileInUse(m_context, path, false))
        return ProcessResult::GoOn;
    const QString native = path.native();
    log.LogLine(QStringLiteral("*unzip in ") + path.folder().shown() + QLatin1Char('*'), true);

    ZipLimits limits;
    limits.depth = m_archives.depth(path.bytes());
    const ZipExtractor extractor([this] { m_context.pump(); }, limits);
    // Held open from here: what is read through and checked is what is extracted, and an archive
    // that a client renames over it meanwhile is the next pass's, never removed or held with it.
    const platform::RegularFile opened(path.bytes());
    const ZipExtractor::Result outcome =
        extractor.extract(opened, SpoolPath::fromNative(QFileInfo(native).absolutePath()));
    for (const ZipExtractor::Refusal& refusal : outcome.refused + outcome.conflicts)
        log.LogLine(QStringLiteral("*zip entry refused: \"") + EscapedText(refusal.entry) +
                        QStringLiteral("\" (") + refusal.reason + QStringLiteral(")*"),
                    true);

    using Outcome = ZipExtractor::Outcome;
    const bool replaced = opened.isOpen() && !opened.isNamedBy(path.bytes());
    if (replaced) {
        log.LogLine(QLatin1Char('*') + path.fileName() +
                        QStringLiteral(" was replaced while it was extracted: the new file is left for "
                                       "the next pass*"),
                    true);
    }
    if (replaced && outcome.outcome != Outcome::Extracted) {
        // What failed has gone from the name; the new file gets its own pass.
        m_context.view.setStatusFile(QString());
        return ProcessResult::GoOn;
    }
    switch (outcome.outcome) {
    case Outcome::Extracted: {
        // The poll lists the input folder only: say where the rest went.
        for (const QString& entry : outcome.inSubFolders)
            log.LogLine(QStringLiteral("*zip entry in a sub-folder: \"") + EscapedText(entry) +
                            QStringLiteral("\"*"),
                        true);
        m_archives.extractedFromArchive(outcome.placedArchives, limits.depth + 1);
        if (replaced) {
            finishFile();
            return ProcessResult::ArchiveExtracted;
        }
        QString removeError;
        if (platform::removeFile(path.bytes(), &removeError)) {
            m_archives.forget(path.bytes());
            finishFile();
            return ProcessResult::ArchiveExtracted;
        }
        // Unpacked but still there (a folder the agent may not delete from): the jobs are out,
        // so the archive is neither unpacked again nor followed by a quick re-poll.
        log.LogLine(QStringLiteral("*archive not removed: ") + removeError + QLatin1Char('*'), true);
        m_archives.hold(path.bytes());
        finishFile();
        return ProcessResult::GoOn;
    }
    case Outcome::NotWhole:
    case Outcome::OverLimits: {
        log.LogLine((outcome.outcome == Outcome::NotWhole ? QStringLiteral("*unzip failed: ")
                                                          : QStringLiteral("*unzip refused: ")) +
                        outcome.error + QLatin1Char('*'),
                    true);
        if (moveToErrorFolder(path)) {
            m_archives.forget(path.bytes());
            finishFile();
            return ProcessResult::GoOn;
        }
        m_archives.hold(path.bytes());
        break;
    }
    case Outcome::WriteFailed:
        log.LogLine(QStringLiteral("*unzip failed: ") + outcome.error + QLatin1Char('*'), true);
        m_archives.holdAfterWriteFailure(path.bytes(), outcome.failedFolder,
                                         outcome.outOfRoom ? outcome.spaceNeeded : 0);
        break;
    case Outcome::Unreadable:
        // Left for a later pass, which takes it once it has changed; the other files go on.
        log.LogLine(QStringLiteral("*unzip failed: ") + outcome.error + QLatin1Char('*'), true);
        m_archives.hold(path.bytes());
        break;
    }
    m_context.view.setStatusFile(QString());
    return ProcessResult::GoOn;
}

bool Pipeline::moveToErrorFolder(const SpoolPath& path)
{
    const QString& errorDir = m_context.settings.errorDir;
    const QString shownFolder = SpoolPath(errorDir).shown();
    if (errorDir.isEmpty()) {
        m_context.log.LogLine(QStringLiteral("*archive left in place until it changes*"), true);
        return false;
    }
    if (!copyIntoFolder(m_context, path, errorDir))
        return false; // the archive stays: it is never deleted without its copy
    if (!platform::removeFile(path.bytes())) {
        m_context.log.LogLine(
            QStringLiteral("*archive copied to ") + shownFolder + QStringLiteral(" but not removed*"), true);
        return false;
    }
    m_context.log.LogLine(QStringLiteral("*archive moved to ") + shownFolder + QLatin1Char('*'), true);
    return true;
}

bool Pipeline::startExecCommand(const SpoolPath& path)
{
    // The program gets the file as its one argument; no shell parses either.
    const ProcessStart start(SpoolPath(m_context.settings.execCommand).native(), {path.native()});
    if (m_launcher.startDetached(start))
        return true;
    m_context.log.LogLine(QStringLiteral("*ERROR*"), true);
    m_context.view.setStatus(QStringLiteral("Error when running ") + path.shown() + QStringLiteral(" !"));
    m_context.view.setStatusFile(QString());
    return false;
}

void Pipeline::runFailed(const SpoolPath& path)
{
    m_context.log.LogLine(QStringLiteral("*ERROR*"), true);
    if (!m_context.settings.errorDir.isEmpty())
        copyIntoFolder(m_context, path, m_context.settings.errorDir);
    m_context.view.setStatus(QStringLiteral("Error when running ") + path.shown() + QStringLiteral(" !"));
}

bool Pipeline::IsEngineJob(const SpoolPath& path) const
{
    return FileKind::classify(m_context.settings, path, platform::fileState(path.bytes()).exists) ==
           FileKind::Kind::EngineJob;
}

bool Pipeline::NeedsAsciiTransfer(const SpoolPath& name) const
{
    return FileKind::needsAsciiTransfer(m_context.settings, name);
}

QString Pipeline::ExpectedPdfOutput(const SpoolPath& path) const
{
    return findPdfOutputTag(path).shown();
}

bool Pipeline::RunBatchFile(const SpoolPath& path, int showMode, bool wait)
{
    Q_UNUSED(showMode); // no window of its own here
    // The interpreter gets no input, so a batch file that asks a question cannot hang on it.
    const platform::Invocation invocation = platform::batchInvocation(path.native());
    const ProcessStart start(invocation.program, invocation.arguments);
    if (!wait)
        return m_launcher.startDetached(start);
    // A close ends the wait: a batch file that never ends would hold the agent for good. It is
    // left running, as an opened program is.
    return m_launcher
               .runAndWait(
                   start, [this] { m_context.pump(); }, [this] { return m_context.poll.closing; })
               .outcome != ProcessRun::Outcome::NotStarted;
}
