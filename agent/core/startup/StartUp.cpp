/*
 * Takes the agent from its command-line words to an armed poll timer, or to an early end. The
 * words fill the shared settings first; the folders are then checked, the log is opened, and the
 * input folder and file pattern get their final form, which the later steps read. An empty ftpHost
 * stands for local mode throughout and decides which folder rules apply. Errors that stop the
 * start go through one common exit, except a refused input folder, which has its own outcome and
 * exit code. A failed engine load is only reported.
 */
#include "StartUp.h"

#include "AgentError.h"
#include "CommandWord.h"
#include "OptionWalk.h"
#include "RelaunchWords.h"
#include "SettingsTrace.h"
#include "helpers/AppMessage.h"
#include "helpers/FileHelpers.h"
#include "helpers/TextHelpers.h"
#include "log/Trace.h"
#include "path/SpoolPath.h"
#include "platform/FolderMode.h"
#include "platform/HostAddress.h"
#include "platform/NativePath.h"

#include <QFileInfo>

namespace {

const QString rootRefused = QStringLiteral(
    "There is no input directory (-DIR).\n\nPellax does not allow spooling from the local root directory.");

} // namespace

StartUp::StartUp(AgentContext& context, StartUpHooks hooks) : m_context(context), m_hooks(std::move(hooks)) {}

// Read after FormCreate, when the words have filled both flags.
bool StartUp::showWindow() const
{
    return !m_context.settings.silent && !m_context.settings.minimized;
}

StartUpOutcome StartUp::FormCreate(const QStringList& words)
{
    const StartUpOutcome outcome = run(words);
    // Traced here rather than in run(), so that each of its early returns is covered too.
    TraceSettings(m_context.settings, m_context.poll.savedInterval);
    return outcome;
}

StartUpOutcome StartUp::run(const QStringList& words)
{
    AgentSettings& s = m_context.settings;
    StatusView& view = m_context.view;

    view.showInfo64();
    // Set before the option walk, so that a -LOCALIP= word can replace it.
    s.localIp = platform::LocalAddress();
    view.setOpsys(platform::hostSystemLabel());
    view.setStatusBarCaption(AppCaption);
    s.ftpHost.clear();
    s.filePattern.clear();
    Trace::enable(false);

    // Done before the walk, which can stop at a bad word: the kept words are complete either way.
    CollectRelaunchWords(words, s);

    OptionWalk walk(m_context);
    for (const QString& word : words) {
        // The first word that yields a message ends the start-up; the words after it are not
        // applied.
        if (const auto message = walk.apply(word))
            return fatal(*message);
    }

    try {
        // Only an AgentError is caught and lets the start go on; another exception leaves run().
        if (m_hooks.loadTolvex)
            m_hooks.loadTolvex();
    } catch (const AgentError& error) {
        // The engine stays unloaded; each engine job then reports it as missing.
        Trace::error(error.className() + QStringLiteral(": ") + error.message());
        ShowAppMessage(m_context.messages, error.message(), MessageFlags::Ok | MessageFlags::IconError);
    }

    view.applyStyle(s.style == QLatin1String("dark"));

    // Gathers the folders made by the walk and the backup folder made below. Their mode is set
    // later, because it depends on the final input folder.
    QStringList madeFolders = walk.madeFolders();
    if (!s.backupDir.isEmpty()) {
        const QString native = SpoolPath(s.backupDir).native();
        if (!QFileInfo(native).isDir() && !platform::createFolderWithParents(native, &madeFolders))
            return fatal(QStringLiteral("Can't create the backup folder \"") +
                         SpoolPath(s.backupDir).shown() + QLatin1Char('"'));
    }
    // Checked before the log is opened, so a start refused here writes no header.
    if (const auto message = copyFolderIsInput())
        return fatal(*message);

    m_context.log.setLogFile(s.logFile);
    if (!s.logFile.isEmpty())
        m_context.log.writeHeader(words);

    // Must come before the next two steps and the root test below, which use the completed
    // inputDir.
    deriveInputAndPattern();
    openMadeFolders(madeFolders);
    watchInputFolder();

    if (s.tempDir.isEmpty())
        s.tempDir = WithTrailingSeparator(TempFolder());

    m_context.poll.savedInterval = s.pollInterval;
    // Silent wins over minimized: with both given there is neither a window nor a tray icon.
    view.setTrayIconVisible(!s.silent && s.minimized);

    if (m_hooks.showTrayInfo)
        m_hooks.showTrayInfo();

    // No end is requested here: the caller turns this outcome into the exit code and never enters
    // the event loop.
    if (inputFolderRefused()) {
        ShowAppMessage(m_context.messages, rootRefused, MessageFlags::Ok | MessageFlags::IconError);
        return StartUpOutcome::ExitCode1;
    }
    m_context.pump();
    // Only the saved interval is replaced; s.pollInterval stays 0, and the trace shows both
    // values.
    if (s.pollInterval == 0)
        m_context.poll.savedInterval = 2000;
    // Tested as late as possible, so that an end asked for during the steps above leaves the timer
    // unarmed.
    if (m_context.lifetime.endRequested())
        return StartUpOutcome::EndRequested; // no poll: the agent ends in the event loop
    if (m_hooks.armTimer1)
        m_hooks.armTimer1(firstPollDelay);
    return StartUpOutcome::Run;
}

void StartUp::deriveInputAndPattern()
{
    AgentSettings& s = m_context.settings;
    StatusView& view = m_context.view;

    if (s.ftpHost.isEmpty()) {
        view.setHost(QStringLiteral("Local"));
        if (s.inputDir.isEmpty())
            s.inputDir = QStringLiteral("C:\\");
        if (!s.inputDir.endsWith(QLatin1Char('\\')))
            s.inputDir += QLatin1Char('\\');
    }

    // Taken before the slashes are turned below, so the mask keeps the separators as given. In
    // local mode C:\SPOOL becomes C:\SPOOL\, the mask C:\SPOOL\INV*.* and inputDir C:/SPOOL/.
    s.scanMask = s.inputDir;
    if (!s.scanMask.isEmpty() && !s.scanMask.endsWith(QLatin1Char('\\')) &&
        !s.scanMask.endsWith(QLatin1Char('/')))
        s.scanMask += QLatin1Char('\\');

    if (!s.prefixGiven)
        s.filePattern = ReplaceAll(s.localIp, QStringLiteral("."), QStringLiteral("_")) + QLatin1Char('_');
    // After these three tests the pattern has both a star and a dot: INV becomes INV*.*, INV.TXT
    // becomes INV.TXT* and INV* becomes INV*.*. The order matters, since each test sees what the
    // one before it added.
    if (!s.filePattern.contains(QLatin1Char('.')) && !s.filePattern.contains(QLatin1Char('*')))
        s.filePattern += QStringLiteral("*.*");
    if (!s.filePattern.contains(QLatin1Char('*')))
        s.filePattern += QLatin1Char('*');
    if (!s.filePattern.contains(QLatin1Char('.')))
        s.filePattern += QStringLiteral(".*");

    s.scanMask += s.filePattern;
    view.setFilter(s.filePattern);
    view.setInputDir(SpoolPath(s.inputDir).shown());
    view.setLocalIp(s.localIp);

    s.inputDir = ReplaceAll(s.inputDir, QStringLiteral("\\"), QStringLiteral("/"));
}

void StartUp::openMadeFolders(const QStringList& madeFolders) const
{
    // Copies of private jobs land in these folders: no wider than the folder the jobs come
    // from. In FTP mode there is no local input folder; the file mode mask alone decides.
    const AgentSettings& s = m_context.settings;
    const unsigned bits =
        platform::folderModeCeiling(s.ftpHost.isEmpty() ? SpoolPath(s.inputDir).native() : QString());
    for (const QString& folder : madeFolders)
        platform::setFolderMode(folder, bits);
}

void StartUp::watchInputFolder()
{
    // Before the first listing, so that a writer at work is seen from its next write on.
    const AgentSettings& s = m_context.settings;
    const QString folder = SpoolPath(s.inputDir).native();
    // A missing folder is no error here; there is just no watch and no trace line.
    if (!s.ftpHost.isEmpty() || !QFileInfo(folder).isDir())
        return;
    if (!m_context.inUseTest.watchFolder(folder))
        Trace::message(
            QStringLiteral("No watch on the input folder: new files are seen at the poll interval, "
                           "and files of other users count as in use until they have been left "
                           "alone for a moment"));
}

std::optional<QString> StartUp::copyFolderIsInput() const
{
    const AgentSettings& s = m_context.settings;
    // Runs before the default folder is filled in, so an empty inputDir still means that none was
    // given.
    if (!s.ftpHost.isEmpty() || s.inputDir.isEmpty())
        return std::nullopt;
    // A copy into the input folder is the job itself: it would be deleted with no copy left.
    const QString input = SpoolPath(s.inputDir).native();
    if (platform::isSameFolder(SpoolPath(s.backupDir).native(), input))
        return QStringLiteral("The backup folder \"") + s.backupDir +
               QStringLiteral("\" is the input folder");
    if (platform::isSameFolder(SpoolPath(s.errorDir).native(), input))
        return QStringLiteral("The error folder \"") + s.errorDir + QStringLiteral("\" is the input folder");
    return std::nullopt;
}

bool StartUp::inputFolderRefused() const
{
    const AgentSettings& s = m_context.settings;
    if (!s.ftpHost.isEmpty())
        return false;
    const QString upper = AsciiUpper(s.inputDir);
    // The text test alone would let "//", "/tmp/.." or a link to the root through.
    return upper.isEmpty() || platform::isSystemRoot(upper) ||
           platform::isFileSystemRoot(SpoolPath(s.inputDir).native());
}

// The exit code is set before the window closes, and the caller returns it from the lifetime
// object. EndRequested is returned so that run() can pass it straight on.
StartUpOutcome StartUp::fatal(const QString& message)
{
    ShowAppMessage(m_context.messages, message, MessageFlags::Ok);
    m_context.lifetime.requestEnd(AgentLifetime::ExitCode::StartUpFailed);
    // The window closes without the quit question.
    m_context.lifetime.closeAgreed();
    m_context.view.closeWindow();
    return StartUpOutcome::EndRequested;
}
