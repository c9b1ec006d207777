#include "FtpPass.h"

#include "FtpClient.h"
#include "FtpError.h"
#include "FtpSocketError.h"
#include "RefusedDeletes.h"
#include "RemoteName.h"
#include "UploadMemory.h"
#include "WorkFileError.h"
#include "engine/EngineBinding.h"
#include "helpers/OutsideText.h"
#include "helpers/TextHelpers.h"
#include "log/Trace.h"
#include "path/SpoolPath.h"
#include "pipeline/FileCount.h"
#include "pipeline/FileKind.h"
#include "pipeline/Pipeline.h"
#include "pipeline/PipelineWait.h"
#include "restart/AgentRestart.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

FtpPass::FtpPass(AgentContext& context, Pipeline& pipeline, EngineBinding& engine, AgentRestart& restart,
                 PollTimer& timer1, FtpClient& ftp)
    : m_context(context), m_pipeline(pipeline), m_engine(engine), m_restart(restart), m_timer1(timer1),
      m_ftp(ftp)
{
}

bool FtpPass::run(PassFlags& flags)
{
    const bool toCommonTail = walkServer(flags);
    // However the walk ended, a file fetched ahead of its turn has not been handled: it stays
    // on the server and leaves the work folder.
    dropAhead();
    if (m_pipeline.commits().open()) {
        // The pass ended early. After a lost session the handled files stay on the server
        // (they come again); their local copies and work files are settled either way.
        if (!toCommonTail)
            m_noSessionForDeletes = true;
        try {
            commitGroup();
        } catch (const FtpSocketError& e) {
            Trace::error(e.message());
            m_context.poll.connected = false;
        } catch (const std::exception& e) {
            Trace::error(QString::fromLocal8Bit(e.what()));
        }
    }
    if (toCommonTail || !m_context.poll.closing || m_context.lifetime.endRequested())
        return toCommonTail;
    // The window closed during this pass: the agent ends in the common tail once the pass is
    // over, instead of trying the server again at the next tick.
    m_timer1.hold();
    return true;
}

bool FtpPass::walkServer(PassFlags& flags)
{
    AgentSettings& settings = m_context.settings;
    PollState& poll = m_context.poll;
    StatusView& view = m_context.view;

    m_noSessionForDeletes = false;
    if (!EnsureFtpSession())
        return false;

    try {
        m_ftp.Passive(true);
        const QStringList names = m_ftp.List(settings.filePattern);
        if (settings.checkEnabled) {
            recallHandedMemory();
            m_uploads.listed(names, m_ftp.Facts(factsToAsk(names, 0)));
        }
        refusedDeletes().keepOnly(names);
        const qsizetype count = names.size();
        for (qsizetype i = 0; i < count; ++i) {
            // A close ends the walk after the name in hand, however that one went (a walk of
            // names whose downloads all fail once went on to its end, deaf to the close).
            if (poll.closing && i > 0)
                break;
            const QString& name = names.at(i);
            if (m_ahead && m_ahead->index < i)
                dropAhead(); // passed over after all
            if (!IsSafeRemoteName(name)) {
                Trace::warning(
                    QStringLiteral("FTP name left on the server, it does not name a file here: \"") + name +
                    QLatin1Char('"'));
                continue;
            }
            const SpoolPath localPath = SpoolPath(settings.tempDir).child(name);
            view.setStatusFile(QStringLiteral("getting ") + EscapedText(name));
            m_context.pump();

            const FtpTransferType type = transferTypeFor(localPath);
            m_ftp.TransferType(type);

            if (!EnsureFtpSession())
                return false;
            if (settings.checkEnabled && !m_uploads.observedSinceListing(name))
                m_uploads.observed(m_ftp.Facts(factsToAsk(names, i)));
            if (refusedDeleteUnchanged(name)) {
                m_context.pump();
                continue;
            }
            Fetch fetch = Fetch::Refused;
            try {
                fetch = fetchFile(name, localPath, type, names.mid(i + 1));
            } catch (...) {
                // A download that can be neither judged nor handed on (the session lost in its
                // second look) leaves the work folder; the file stays on the server.
                QFile::remove(localPath.native());
                throw;
            }
            if (!settings.persistent) {
                m_ftp.Quit();
                poll.connected = false;
            }
            if (fetch == Fetch::Skipped) {
                m_context.pump();
                if (poll.closing)
                    break;
                continue;
            }
            const bool fetched = fetch == Fetch::Whole;
            view.setStatus(QStringLiteral("Process ") + localPath.shown() + QStringLiteral("..."));
            m_context.pump();

            // An older copy under the same name is never taken for a download that failed.
            if (fetched && QFileInfo::exists(localPath.native())) {
                // What the server stated about the file as it came down: a refused delete keeps
                // it, to know the file at later passes. Where that cannot tell a file written
                // again (no size or no time), the bytes are kept too.
                const RemoteFacts judged = m_uploads.listedFacts(name);
                const QByteArray digest =
                    RefusedDeletes::tellsRewrite(judged) && !refusedDeletes().contains(name)
                        ? QByteArray()
                        : UploadCheck::digestOf(localPath);
                if (!digest.isEmpty() && refusedDeletes().sameBytes(name, digest)) {
                    QFile::remove(localPath.native());
                    m_context.pump();
                    continue;
                }
                const int32_t countBefore = settings.filesProcessed;
                startAhead(names, i, localPath);
                const ProcessResult result = m_pipeline.ProcessFile(localPath);
                flags.anyProcessed = true;
                if (result == ProcessResult::ArchiveExtracted)
                    flags.quickRepoll = true;
                // Only a finished file leaves the server. One that ProcessFile left alone (engine
                // not loadable, archive unreadable, program not started) is not counted and is
                // offered again by the next pass, as the drop folder does in local mode.
                if (settings.filesProcessed != countBefore)
                    deleteWhenCommitted(name, judged, digest);
                m_pipeline.commits().closeIfDue();
                if (m_noSessionForDeletes)
                    return false; // the files stay on the server
                // A close during the file takes effect once the file is gone from the server
                // too, so it is not handled a second time by the next start.
                if (poll.closing)
                    break;
            }
            m_context.pump();
            // A close that came meanwhile ends the agent here: no new copy takes up the rest.
            if (poll.closing)
                break;

            if (m_restart.restartDue() && settings.filesProcessed != m_failedRestartAt) {
                // The new copy must not find a handled file still on the server, nor one
                // fetched for this copy in the work folder.
                dropAhead();
                if (!commitGroup())
                    return false;
                if (poll.connected)
                    quitSession();
                m_restart.RestartAgent(uploadMemoryFor(names.mid(i + 1)));
                if (m_context.lifetime.endRequested())
                    return false;
                // No new copy could be started: this copy stays in charge of the files and
                // tries again only after more progress.
                m_failedRestartAt = settings.filesProcessed;
            }
        }
        if (!commitGroup())
            return false;
    } catch (const FtpSocketError& e) {
        Trace::error(e.message());
        lostConnection(QStringLiteral("FTP lost connection"), true);
        return false;
    } catch (const std::exception& e) {
        // The names not yet handled stay on the server and come again with the next pass.
        Trace::error(QString::fromLocal8Bit(e.what()));
    }
    return true;
}

UploadMemory::Input FtpPass::uploadInput() const
{
    const AgentSettings& s = m_context.settings;
    return UploadMemory::Input{s.ftpHost, s.ftpPort, s.ftpUser, s.inputDir};
}

QByteArray FtpPass::uploadMemoryFor(const QStringList& names) const
{
    if (!m_context.settings.checkEnabled)
        return {};
    return UploadMemory::write(uploadInput(), m_uploads.remembered(names), std::chrono::steady_clock::now());
}

void FtpPass::recallHandedMemory()
{
    platform::HandedBytes& handed = m_context.handedOver;
    if (!handed.offered)
        return;
    handed.offered = false; // once, at the first listing
    QString problem = handed.problem;
    std::optional<QList<UploadCheck::Remembered>> files;
    if (handed.bytes)
        files = UploadMemory::read(*handed.bytes, uploadInput(), std::chrono::steady_clock::now(), &problem);
    handed.bytes.reset();
    if (!files) {
        Trace::message(QStringLiteral("FTP upload check starts without the former copy's memory: ") +
                       problem);
        return;
    }
    m_uploads.recall(*files);
    Trace::message(QStringLiteral("FTP upload check takes the former copy's memory of %1 %2")
                       .arg(files->size())
                       .arg(files->size() == 1 ? QStringLiteral("file") : QStringLiteral("files")));
}

RefusedDeletes& FtpPass::refusedDeletes()
{
    if (!m_refused) {
        // One list per input: server, port, user, folder and pattern.
        const AgentSettings& s = m_context.settings;
        const QByteArray input =
            (s.ftpHost + QLatin1Char('\n') + QString::number(s.ftpPort) + QLatin1Char('\n') + s.ftpUser +
             QLatin1Char('\n') + s.inputDir + QLatin1Char('\n') + s.filePattern)
                .toUtf8();
        const QString key =
            QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex().left(16));
        m_refused = std::make_unique<RefusedDeletes>(
            SpoolPath(s.tempDir).child(QStringLiteral(".pellax-refused-deletes-") + key).native());
    }
    return *m_refused;
}

bool FtpPass::refusedDeleteUnchanged(const QString& name)
{
    RefusedDeletes& refused = refusedDeletes();
    if (!refused.contains(name))
        return false;
    const RemoteFacts facts =
        m_context.settings.checkEnabled ? m_uploads.listedFacts(name) : m_ftp.Facts({name}).value(name);
    return refused.unchanged(name, facts);
}

void FtpPass::deleteOnServer(const QString& name, const RemoteFacts& judged, const QByteArray& digest)
{
    try {
        m_ftp.Delete(name);
    } catch (const FtpSocketError&) {
        throw;
    } catch (const FtpError& e) {
        // Handled, but it stays on the server: said once, and not handled again while it
        // stays as it is; the walk goes on with the next file.
        Trace::warning(e.message());
        m_context.log.LogLine(QStringLiteral("FTP delete refused for ") + EscapedText(name) +
                                  QStringLiteral(": ") + EscapedText(e.reply()),
                              true);
        // Kept as the later passes will see it: the upload check's facts, from the same kind
        // of look, which also describe the very file handled. Without the check, one look now.
        refusedDeletes().remember(
            name, m_context.settings.checkEnabled ? judged : m_ftp.Facts({name}).value(name), digest);
    }
}

void FtpPass::deleteWhenCommitted(const QString& name, const RemoteFacts& judged, const QByteArray& digest)
{
    m_pipeline.commits().afterFlush([this, name, judged, digest] {
        // Once one delete found no session, the rest of the group stays on the server too: the
        // files come again, which costs a print each but never loses one.
        if (m_noSessionForDeletes)
            return;
        // A download ahead that lost the session (a stall, a cut) is no reason to leave the
        // job in hand on the server to be printed again: its delete gets a new login.
        if (!m_ftp.openAfterAhead())
            m_context.poll.connected = false;
        if (!EnsureFtpSession()) {
            m_noSessionForDeletes = true;
            return;
        }
        try {
            deleteOnServer(name, judged, digest);
        } catch (const FtpSocketError&) {
            m_noSessionForDeletes = true;
            throw;
        }
    });
}

bool FtpPass::commitGroup()
{
    m_pipeline.commits().close();
    return !m_noSessionForDeletes;
}

QStringList FtpPass::factsToAsk(const QStringList& names, qsizetype from)
{
    // As many as this pass can still take before the restart; names that the walk passes
    // over are made up for by another batch when it gets there. Where one machine listing
    // states them all, all: the new copy of the restart is handed what they were, and need
    // not wait for them once more.
    const AgentSettings& s = m_context.settings;
    qsizetype wanted = names.size();
    if (s.restartAfter > 0 && !m_ftp.FactsInOneListing())
        wanted = s.restartAfter - s.filesProcessed % s.restartAfter;
    QStringList batch;
    for (qsizetype i = from; i < names.size() && batch.size() < wanted; ++i) {
        const QString& name = names.at(i);
        if (IsSafeRemoteName(name) && !m_uploads.observedSinceListing(name))
            batch << name;
    }
    return batch;
}

FtpPass::Fetch FtpPass::fetchFile(const QString& name, const SpoolPath& localPath, FtpTransferType type,
                                  const QStringList& laterNames)
{
    const bool check = m_context.settings.checkEnabled;
    if (check && !m_uploads.worthFetching(name))
        return Fetch::Skipped;
    const bool settled = check && m_uploads.settled(name);
    FtpDownload done;
    try {
        if (m_ahead && m_ahead->name == name) {
            m_ahead.reset();
            try {
                done = m_ftp.TakeAhead();
            } catch (const FtpSocketError& e) {
                // Only the download ahead lost its session: the file stays on the server for a
                // later pass, and the walk goes on (and the handled files leave the server) on a
                // new one. A close ends the walk.
                if (m_context.poll.closing)
                    throw;
                Trace::warning(QStringLiteral("FTP download ahead failed, left on the server: ") +
                               e.message());
                m_context.poll.connected = false;
                m_context.pump();
                return Fetch::Refused;
            }
        } else {
            done = m_ftp.Get(name, localPath);
        }
        workFolderWorks();
    } catch (const WorkFileError& e) {
        workFolderFailed(e.reason());
        m_context.pump();
        return Fetch::Refused;
    } catch (const FtpError& e) {
        // The server refused this one file (a folder, no permission, gone): it stays there
        // like a download that left no file, and the walk goes on.
        Trace::warning(QStringLiteral("FTP download refused, left on the server: ") + e.message());
        m_context.pump();
        return Fetch::Refused;
    }
    m_context.pump();
    if (!check)
        return Fetch::Whole;

    // A client may still be uploading the file, and what came down is then only its start:
    // the server must say the same about it for a while. A file that an earlier look already
    // found the same for that long is judged by its bytes alone where they suffice. Otherwise
    // the rest of the wait comes after the download, then one more look, which also serves the
    // files after it that are not settled yet. A close ends the wait early: the file in hand is
    // still judged, and handled when nothing changed so far.
    const bool text = type == FtpTransferType::Ascii;
    QHash<QString, RemoteFacts> again;
    RemoteFacts after = m_uploads.listedFacts(name);
    if (!settled || !m_uploads.decidedByBytes(name, done, text)) {
        const auto wait = m_uploads.untilSettled(name);
        if (wait.count() > 0)
            waitWhilePumping(m_context, static_cast<int>(wait.count()));
        QStringList asked{name};
        for (const QString& later : laterNames) {
            if (m_uploads.observedSinceListing(later) && m_uploads.listedFacts(later).size &&
                !m_uploads.settled(later))
                asked << later;
        }
        again = m_ftp.Facts(asked);
        after = again.value(name);
    }
    const UploadCheck::Verdict verdict =
        m_uploads.judge(name, after, done.bytes, text,
                        m_uploads.needsDigest(name, after) ? UploadCheck::digestOf(localPath) : QByteArray());
    // Judged against the earlier look; the new one counts from now on.
    m_uploads.observed(again);
    if (verdict == UploadCheck::Verdict::Whole)
        return Fetch::Whole;
    QFile::remove(localPath.native());
    if (verdict == UploadCheck::Verdict::InUse) {
        m_context.log.LogText(QStringLiteral("File #") + QString::number(nextFileNumber(m_context)) +
                                  QLatin1Char(' ') + EscapedText(name) + QStringLiteral(" *file in use* "),
                              true);
        m_context.log.LogLine(QStringLiteral("*skip*"), false);
    } else {
        Trace::message(QStringLiteral("FTP file fetched to compare with a later download: ") + name);
    }
    return Fetch::Skipped;
}

FtpTransferType FtpPass::transferTypeFor(const SpoolPath& localPath) const
{
    const AgentSettings& settings = m_context.settings;
    if (m_pipeline.NeedsAsciiTransfer(localPath))
        return FtpTransferType::Ascii;
    if (settings.transferModeGiven)
        return settings.asciiTransfer ? FtpTransferType::Ascii : FtpTransferType::Binary;
    return FtpTransferType::Binary;
}

void FtpPass::startAhead(const QStringList& names, qsizetype current, const SpoolPath& currentPath)
{
    const AgentSettings& settings = m_context.settings;
    // Only beside a job with the engine, on a session that stays (without "-PERSISTENT" each
    // download ends it), and not when this job makes the restart due: its new copy takes the
    // next file. An archive or a program may write into the work folder meanwhile. Only where
    // deletes wait for their group: the download ahead takes the session before the job's
    // delete, which a job whose delete belongs to its own end must not wait for.
    if (!settings.persistent || !m_pipeline.groupCommit() || !m_context.poll.connected ||
        m_context.poll.closing || m_context.lifetime.endRequested())
        return;
    if (settings.restartAfter > 0 && (settings.filesProcessed + 1) % settings.restartAfter == 0)
        return;
    if (FileKind::classify(settings, currentPath, true) != FileKind::Kind::EngineJob)
        return;
    const qsizetype next = current + 1;
    if (next >= names.size())
        return;
    const QString& name = names.at(next);
    // What the walk would not fetch at its turn, or only after a question to the server, is
    // left to the walk.
    if (!IsSafeRemoteName(name) || refusedDeletes().contains(name))
        return;
    if (settings.checkEnabled && (!m_uploads.observedSinceListing(name) || !m_uploads.worthFetching(name)))
        return;
    const SpoolPath localPath = SpoolPath(settings.tempDir).child(name);
    m_ftp.GetAhead(name, localPath, transferTypeFor(localPath));
    m_ahead = Ahead{name, next, localPath};
}

void FtpPass::dropAhead()
{
    if (!m_ahead)
        return;
    const Ahead ahead = *m_ahead;
    m_ahead.reset();
    try {
        m_ftp.TakeAhead();
        QFile::remove(ahead.localPath.native());
        Trace::message(QStringLiteral("FTP file fetched ahead is left on the server for a later pass: ") +
                       ahead.name);
    } catch (const FtpSocketError& e) {
        Trace::error(e.message());
        m_context.poll.connected = false;
    } catch (const std::exception& e) {
        // It left no file: the server keeps it for a later pass.
        Trace::warning(QString::fromLocal8Bit(e.what()));
    }
}

bool FtpPass::EnsureFtpSession()
{
    AgentSettings& settings = m_context.settings;
    PollState& poll = m_context.poll;
    StatusView& view = m_context.view;

    if (!poll.connected) {
        view.setStatus(QStringLiteral("Connecting to ") + settings.hostLabel);
        m_context.pump();
        try {
            m_ftp.useTls(FtpTls{settings.ftps, SpoolPath(settings.caFile).native(),
                                settings.ftpHostName.isEmpty() ? settings.ftpHost : settings.ftpHostName});
            m_ftp.Connect(settings.ftpHost, settings.ftpPort, settings.ftpUser, settings.ftpPassword);
        } catch (const std::exception& e) {
            Trace::error(QString::fromLocal8Bit(e.what()));
            // A login cut short by a close is no failure of the server's.
            if (poll.closing)
                return false;
            loginFailed(e);
            return retryLogin();
        }
    }

    view.setStatus(QStringLiteral("Checking connection..."));
    m_context.pump();
    try {
        m_ftp.CheckForGracefulDisconnect();
    } catch (const std::exception& e) {
        Trace::error(QString::fromLocal8Bit(e.what()));
        lostConnection(QStringLiteral("FTP lost connection"), false);
        return false;
    }

    poll.loginFailed = false;
    if (m_loginTrouble.recovered())
        sayOnce(QStringLiteral("FTP login on ") + settings.hostLabel + QStringLiteral(" works again"));
    view.setStatus(QStringLiteral("Connected to ") + settings.hostLabel);
    m_context.pump();

    if (!poll.connected && !walkInputFolder()) {
        lostConnection(QStringLiteral("FTP lost connection during changeDir()"), false);
        return false;
    }
    poll.connected = true;
    return true;
}

bool FtpPass::retryLogin()
{
    AgentSettings& settings = m_context.settings;
    PollState& poll = m_context.poll;
    StatusView& view = m_context.view;
    if (poll.loginFailed) {
        ++poll.retryCount;
        view.setStatus(QStringLiteral("*Retry #%1 on ").arg(poll.retryCount) + settings.hostLabel);
    } else {
        poll.retryCount = 0;
        view.setStatus(QStringLiteral("*Login error* on ") + settings.hostLabel);
    }
    m_context.pump();
    poll.loginFailed = true;
    // The first failure and the retries before the last attempt wait for the next tick.
    if (poll.retryCount <= LoginAttempts - 2) {
        m_timer1.retryIn(m_retryInterval);
        view.stopTrayAnimation();
        return false;
    }
    m_engine.unloadTolvex();
    m_context.messages.show(QStringLiteral("Host ") + settings.hostLabel + QStringLiteral(" unreachable."),
                            MessageFlags::Ok);
    m_context.lifetime.requestEnd(AgentLifetime::ExitCode::HostGivenUp);
    return false;
}

void FtpPass::loginFailed(const std::exception& failure)
{
    // Said once per series, and again when the failure turns into another kind: a server that
    // answers and refuses is told apart from one that cannot be reached.
    const QString& host = m_context.settings.hostLabel;
    const auto* refusal = dynamic_cast<const FtpError*>(&failure);
    QString reason = QString::fromLocal8Bit(failure.what());
    if (reason.startsWith(QLatin1String("Connect: ")))
        reason = reason.mid(9);
    if (refusal && reason.contains(QLatin1String("Login denied")) && !refusal->reply().isEmpty()) {
        if (m_loginTrouble.failed(QStringLiteral("refused")))
            sayOnce(QStringLiteral("FTP login refused by ") + host + QStringLiteral(": ") +
                    EscapedText(refusal->reply()));
    } else if (m_loginTrouble.failed(QStringLiteral("connect"))) {
        sayOnce(QStringLiteral("FTP connect to ") + host + QStringLiteral(" failed: ") + EscapedText(reason));
    }
}

void FtpPass::sayOnce(const QString& text)
{
    Trace::warning(text);
    m_context.log.LogLine(text, true);
    m_context.messages.note(text);
}

bool FtpPass::walkInputFolder()
{
    // A leading "/" gives an empty first segment: the path is always followed from the
    // folder in which the server places the user after login.
    const QString& dir = m_context.settings.inputDir;
    const QChar slash = QLatin1Char('/');
    const int count = FieldCount(dir, slash);
    try {
        for (int i = 1; i <= count; ++i) {
            const QString segment = ExtractField(dir, i, slash);
            if (segment.isEmpty() || segment == QLatin1String("."))
                continue;
            if (segment == QLatin1String(".."))
                m_ftp.ChangeDirUp();
            else
                m_ftp.ChangeDir(segment);
        }
    } catch (const std::exception& e) {
        Trace::error(QString::fromLocal8Bit(e.what()));
        return false;
    }
    return true;
}

void FtpPass::lostConnection(const QString& logText, bool pumpFirst)
{
    m_context.poll.connected = false;
    // During a close the agent itself cut the connection short (or has no use for it any
    // more): nothing to retry, and the close lines say why the file stays on the server.
    if (m_context.poll.closing)
        return;
    m_timer1.resume();
    m_context.view.setStatus(
        QStringLiteral("Lost connection, retry login in %1 sec...").arg(m_timer1.interval() / 1000));
    if (pumpFirst)
        m_context.pump();
    m_context.log.LogLine(logText, true);
    if (!pumpFirst)
        m_context.pump();
    m_context.view.stopTrayAnimation();
}

void FtpPass::workFolderFailed(const QString& reason)
{
    if (!m_workFolderTrouble.failed())
        return;
    const QString text = QStringLiteral("Work folder ") + SpoolPath(m_context.settings.tempDir).shown() +
                         QStringLiteral(" cannot be written (") + reason +
                         QStringLiteral("); the files stay on the server until it can.");
    Trace::warning(text);
    m_context.log.LogLine(text, true);
    m_context.messages.note(text);
}

void FtpPass::workFolderWorks()
{
    if (!m_workFolderTrouble.recovered())
        return;
    const QString text = QStringLiteral("Work folder ") + SpoolPath(m_context.settings.tempDir).shown() +
                         QStringLiteral(" is written again.");
    Trace::message(text);
    m_context.log.LogLine(text, true);
    m_context.messages.note(text);
}

void FtpPass::quitSession()
{
    m_ftp.Quit();
    m_context.poll.connected = false;
}
