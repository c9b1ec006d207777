// The real agent started headless as an operator's script would start it.
#include "EnvironmentGuard.h"
#include "NotifySocket.h"
#include "TempFolder.h"
#include "TestName.h"
#include "token/ConnectionToken.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const QString rootMessage = QStringLiteral("Pellax - Version 6.6: There is no input directory (-DIR).\n\n"
                                           "Pellax does not allow spooling from the local root directory.");
constexpr int finishLimitMs = 60000; // a guard against a hang, not a measure

struct Finished {
    bool ended = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QString err;
};

class ProgramRun : public ::testing::Test {
protected:
    // platform: the QT_QPA_PLATFORM the agent is started with, none when empty.
    // display: variables that name a display ("DISPLAY", "WAYLAND_DISPLAY"), none by default.
    void start(QProcess& process, const QStringList& words,
               const QString& platform = QStringLiteral("offscreen"), const QString& tokenKey = {},
               const QList<QPair<QString, QString>>& display = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("PELLAX_TOKEN_KEY"));
        env.remove(QStringLiteral("PELLAX_TOKEN_KEY_FILE"));
        if (!tokenKey.isEmpty())
            env.insert(QStringLiteral("PELLAX_TOKEN_KEY"), tokenKey);
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (!platform.isEmpty())
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        for (const auto& [name, value] : display)
            env.insert(name, value);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.path());
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(folder.path());
        process.start(QStringLiteral(PELLAX_BINARY), words);
        ASSERT_TRUE(process.waitForStarted());
    }
    static Finished finish(QProcess& process)
    {
        Finished f;
        f.ended = process.waitForFinished(finishLimitMs);
        if (!f.ended) {
            process.kill();
            process.waitForFinished();
        }
        f.status = process.exitStatus();
        f.code = process.exitCode();
        f.err = QString::fromUtf8(process.readAllStandardError());
        return f;
    }
    Finished run(const QStringList& words, const QString& platform = QStringLiteral("offscreen"))
    {
        QProcess process;
        start(process, words, platform);
        return finish(process);
    }
    // Waits until the agent has finished its start-up (its debugging trace lists the settings).
    static bool waitForStartUp(QProcess& process, QByteArray& err)
    {
        process.setReadChannel(QProcess::StandardError);
        while (!err.contains("pellax.trace: passive=")) {
            if (!process.waitForReadyRead(finishLimitMs))
                return false;
            err += process.readAllStandardError();
        }
        return true;
    }
    static void expectClean(const Finished& f, int code)
    {
        EXPECT_TRUE(f.ended);
        EXPECT_EQ(f.status, QProcess::NormalExit);
        EXPECT_EQ(f.code, code) << f.err.left(2000).toStdString();
    }

    TestFolder folder;
};

TEST_F(ProgramRun, NoWordsRefusesTheRootFolder)
{
    // Without a display the agent runs headless, also where the environment names a platform
    // that needs one (a service that inherited a desktop's settings).
    for (const char* platform : {"offscreen", "", "xcb", "wayland"}) {
        SCOPED_TRACE(*platform ? platform : "no display");
        const Finished f = run({}, QString::fromLatin1(platform));
        expectClean(f, 1);
        EXPECT_TRUE(f.err.contains(rootMessage)) << f.err.toStdString();
    }
}

// The root is refused however the folder names it: the check is made on the cleaned,
// resolved folder, not on its text.
TEST_F(ProgramRun, EveryNameOfTheRootIsRefused)
{
    const QString link = folder.path() + QStringLiteral("/to-root");
    ASSERT_TRUE(QFile::link(QStringLiteral("/"), link));
    for (const QString& dir : {QStringLiteral("//"), QStringLiteral("/."), QStringLiteral("/tmp/.."),
                               QStringLiteral("\\tmp\\..\\"), QStringLiteral("/no/such/../../"), link}) {
        SCOPED_TRACE(dir.toStdString());
        const Finished f = run({QStringLiteral("-DIR=") + dir});
        expectClean(f, 1);
        EXPECT_TRUE(f.err.contains(rootMessage)) << f.err.toStdString();
    }
}

// A backup or error folder that is the input folder itself would "copy" each job onto itself
// and delete it: start-up refuses it as a fatal folder error, however the folder is named.
TEST_F(ProgramRun, ACopyFolderThatIsTheInputFolderIsRefused)
{
    const QString input = folder.path() + QStringLiteral("/in");
    ASSERT_TRUE(QDir().mkpath(input + QStringLiteral("/sub")));
    ASSERT_TRUE(QFile::link(input, folder.path() + QStringLiteral("/in-link")));
    folder.write(QStringLiteral("in/job.tlx"), "spool job\n");
    const struct {
        const char* option;
        QString value;
        const char* said;
    } cases[] = {
        {"-BACKUP=", input, "The backup folder \""},
        {"-BACKUP=", input + QStringLiteral("/"), "The backup folder \""},
        {"-BACKUP=", folder.path() + QStringLiteral("/in-link"), "The backup folder \""},
        {"-ERRORDIR=", input, "The error folder \""},
        {"-ERRORDIR=", input + QStringLiteral("/sub/.."), "The error folder \""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option + c.value.toStdString());
        const Finished f = run({QStringLiteral("-DIR=") + input, QStringLiteral("-PREFIX=*.tlx"),
                                QStringLiteral("-NOMODAL"), QString::fromLatin1(c.option) + c.value});
        expectClean(f, 2);
        EXPECT_TRUE(f.err.contains(QStringLiteral("Pellax - Version 6.6: ") + QString::fromLatin1(c.said)))
            << f.err.toStdString();
        EXPECT_TRUE(f.err.contains(QStringLiteral("\" is the input folder\n"))) << f.err.toStdString();
        EXPECT_TRUE(folder.exists(QStringLiteral("in/job.tlx")));
    }
}

// What a start-up that ends by itself tells a service manager: 2 for an error that stops it,
// 1 for the root, so that a typo is never counted as success and restarted for ever.
struct ExitCase {
    const char* name;
    QStringList words; // "{folder}" stands for the row's test folder
    int code;
    const char* said;
};

class ProgramExitCode : public ProgramRun, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ProgramExitCode, StartUpThatEndsSaysWhyInItsExitCode)
{
    QStringList words;
    for (const QString& word : GetParam().words)
        words << QString(word).replace(QStringLiteral("{folder}"), folder.path());
    const Finished f = run(words);
    expectClean(f, GetParam().code);
    EXPECT_TRUE(f.err.contains(QString::fromUtf8(GetParam().said))) << f.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ProgramExitCode,
    ::testing::Values(
        ExitCase{"InvalidKeyword", {"-DIR={folder}", "-NOSUCH"}, 2, "Invalid keyword '-NOSUCH'"},
        ExitCase{
            "InvalidParameter", {"-DIR={folder}", "-RESTART=x"}, 2, "Invalid parameter for -RESTART (x)"},
        ExitCase{"BackupFolderNotCreatable",
                 {"-DIR={folder}", "-BACKUP=/proc/no/backup"},
                 2,
                 "Can't create the backup folder"},
        ExitCase{
            "RefusedToken", {"-DIR={folder}", "-CONNECT=abc"}, 2, "Invalid parameter for -CONNECT (abc)"},
        ExitCase{
            "RootFolder", {"-DIR=/"}, 1, "Pellax does not allow spooling from the local root directory."}),
    [](const ::testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

TEST_F(ProgramRun, InvalidKeywordEndsWithoutLogHeader)
{
    const QString log = folder.path() + QStringLiteral("/agent.log");
    const Finished f =
        run({QStringLiteral("-LOGFILE=") + log, QStringLiteral("-FOO"), QStringLiteral("-BAR")});
    expectClean(f, 2);
    EXPECT_TRUE(f.err.contains(QStringLiteral("Pellax - Version 6.6: Invalid keyword '-FOO'\n")));
    EXPECT_FALSE(f.err.contains(QStringLiteral("-BAR")));
    EXPECT_FALSE(QFile::exists(log));
}

TEST_F(ProgramRun, NumberThatIsNoNumberNamesTheWholeWord)
{
    const Finished f = run({QStringLiteral("-DIR=") + folder.path(), QStringLiteral("-INTERVAL=abc")});
    expectClean(f, 2);
    EXPECT_TRUE(f.err.contains(QStringLiteral("Invalid keyword '-INTERVAL=abc'")));
}

TEST_F(ProgramRun, BadRestartCompletesStartUpAndEnds)
{
    const QString log = folder.path() + QStringLiteral("/agent.log");
    const Finished f = run({QStringLiteral("-DIR=") + folder.path(), QStringLiteral("-RESTART=abc"),
                            QStringLiteral("-LOGFILE=") + log});
    expectClean(f, 2);
    EXPECT_TRUE(
        f.err.contains(QStringLiteral("Pellax - Version 6.6: Invalid parameter for -RESTART (abc)\n")));
    EXPECT_TRUE(folder.read(QStringLiteral("agent.log")).contains("Parameters: -DIR="));
}

TEST_F(ProgramRun, RunsUntilTheSystemEndsItAndKeepsThePasswordSecret)
{
    const QString log = folder.path() + QStringLiteral("/new/logs/agent.log");
    const QStringList words = {QStringLiteral("-DIR=") + folder.path(), QStringLiteral("-SORT=size"),
                               QStringLiteral("-DEBUG"), QStringLiteral("-PASS=topsecret"),
                               QStringLiteral("-LOGFILE=") + log};
    QProcess process;
    start(process, words);
    QByteArray err;
    ASSERT_TRUE(waitForStartUp(process, err)) << err.toStdString();
    EXPECT_TRUE(err.contains("Pellax - Version 6.6: Invalid sort order \"-SORT=size\"\n"));
    EXPECT_EQ(process.state(), QProcess::Running);
    process.terminate();
    const Finished f = finish(process);
    expectClean(f, 0);
    err += f.err.toUtf8();
    EXPECT_FALSE(err.contains("topsecret"));

    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_GE(lines.size(), 5);
    const QByteArray dots(100, '.');
    EXPECT_EQ(lines[0], dots + '\r');
    EXPECT_EQ(lines[1], "         NEW   Pellax - Version 6.6 (64bit) session\r");
    EXPECT_EQ(lines[2], "                               Parameters: -DIR=" + folder.path().toUtf8() +
                            " -SORT=size -DEBUG -PASS=******** -LOGFILE=" + log.toUtf8() + " \r");
    EXPECT_EQ(lines[3], dots + '\r');
    EXPECT_TRUE(lines[4].endsWith(": Close is requested\r")) << lines[4].toStdString();
}

TEST_F(ProgramRun, ConnectionTokenSetsHostUserAndPasswordAndTheTraceHidesThePassword)
{
    const QString key = QStringLiteral("0123456789abcdef");
    const QString token = token::EncryptConnectionText(
        token::BuildConnectionText(QStringLiteral("127.0.0.1"), QStringLiteral("spooler"),
                                   QStringLiteral(" s3cret word ")),
        key);
    QProcess process;
    // The user word left of the token is overridden by it.
    start(process,
          {QStringLiteral("-USER=other"), QStringLiteral("-CONNECT=") + token, QStringLiteral("-DIR=/in"),
           QStringLiteral("-NOMODAL"), QStringLiteral("-DEBUG")},
          QStringLiteral("offscreen"), key);
    QByteArray err;
    ASSERT_TRUE(waitForStartUp(process, err)) << err.toStdString();
    process.terminate();
    const Finished f = finish(process);
    expectClean(f, 0);
    err += f.err.toUtf8();
    EXPECT_TRUE(err.contains("pellax.trace: ftpHost=127.0.0.1\n")) << err.left(3000).toStdString();
    EXPECT_TRUE(err.contains("pellax.trace: hostLabel=*FTP*\n"));
    EXPECT_TRUE(err.contains("pellax.trace: ftpUser=spooler\n"));
    EXPECT_TRUE(err.contains("pellax.trace: ftpPassword=********\n"));
    EXPECT_FALSE(err.contains("s3cret"));
    EXPECT_FALSE(err.contains("Invalid parameter for -CONNECT"));
}

TEST_F(ProgramRun, SilentAgentClosedBySignal)
{
    const QString log = folder.path() + QStringLiteral("/agent.log");
    QProcess process;
    start(process, {QStringLiteral("-DIR=") + folder.path(), QStringLiteral("-SILENT"),
                    QStringLiteral("-DEBUG"), QStringLiteral("-LOGFILE=") + log});
    QByteArray err;
    ASSERT_TRUE(waitForStartUp(process, err)) << err.toStdString();
    process.terminate();
    expectClean(finish(process), 0);
    EXPECT_TRUE(folder.read(QStringLiteral("agent.log")).contains(": Silent Close is started\r\n"));
}

// A log that is a pipe: without a reader it is a log that cannot be opened, and start-up goes
// on without it (the open never waits for a reader); with a reader, and on a terminal such as
// the standard output a service manager gives, the log is written.
TEST_F(ProgramRun, APipeWithoutAReaderIsALogThatCannotBeOpened)
{
    const QString fifo = folder.path() + QStringLiteral("/pipe.log");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QProcess process;
    start(process, {QStringLiteral("-DIR=") + folder.path(), QStringLiteral("-DEBUG"),
                    QStringLiteral("-LOGFILE=") + fifo});
    QByteArray err;
    ASSERT_TRUE(waitForStartUp(process, err)) << "start-up waits for a reader of the log";
    process.terminate();
    expectClean(finish(process), 0);
}

TEST_F(ProgramRun, APipeWithAReaderAndTheStandardOutputAreWritten)
{
    const QString fifo = folder.path() + QStringLiteral("/pipe.log");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    QProcess process;
    start(process, {QStringLiteral("-DIR=") + folder.path(), QStringLiteral("-DEBUG"),
                    QStringLiteral("-LOGFILE=") + fifo});
    QByteArray err;
    ASSERT_TRUE(waitForStartUp(process, err));
    QByteArray piped;
    const QDeadlineTimer deadline(finishLimitMs);
    while (!piped.contains("Parameters: ") && !deadline.hasExpired()) {
        char buffer[4096];
        const ssize_t got = ::read(reader, buffer, sizeof buffer);
        if (got > 0)
            piped.append(buffer, got);
        else
            QThread::msleep(10);
    }
    ::close(reader);
    process.terminate();
    expectClean(finish(process), 0);
    EXPECT_TRUE(piped.contains("NEW   Pellax - Version 6.6 (64bit) session")) << piped.toStdString();

    QProcess toStdout;
    start(toStdout, {QStringLiteral("-DIR=") + folder.path(), QStringLiteral("-DEBUG"),
                     QStringLiteral("-LOGFILE=/dev/stdout")});
    QByteArray outErr;
    ASSERT_TRUE(waitForStartUp(toStdout, outErr));
    toStdout.terminate();
    expectClean(finish(toStdout), 0);
    const QByteArray out = toStdout.readAllStandardOutput();
    EXPECT_TRUE(out.contains("NEW   Pellax - Version 6.6 (64bit) session")) << out.toStdString();
    EXPECT_TRUE(out.contains(": Close is requested\r\n")) << out.toStdString();
}

// A display that does not answer is no display: the agent runs headless and says so in one
// line, where the windowing platform would abort before a word is read.
TEST_F(ProgramRun, ADisplayThatDoesNotAnswerRunsHeadless)
{
    int unused = 7391;
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(unused)))
        ++unused;
    const QString display = QStringLiteral(":%1").arg(unused);
    const struct {
        const char* platform;
        const char* variable;
        QString value;
        QString said;
    } cases[] = {
        {"", "DISPLAY", display, QStringLiteral("DISPLAY=") + display},
        {"xcb", "DISPLAY", display, QStringLiteral("DISPLAY=") + display},
        {"wayland", "WAYLAND_DISPLAY", QStringLiteral("no-such-wayland-0"),
         QStringLiteral("WAYLAND_DISPLAY=no-such-wayland-0")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.platform);
        QProcess process;
        start(process, {QStringLiteral("-DIR=") + folder.path(), QStringLiteral("-DEBUG")},
              QString::fromLatin1(c.platform), {}, {{QString::fromLatin1(c.variable), c.value}});
        QByteArray err;
        ASSERT_TRUE(waitForStartUp(process, err)) << err.left(2000).toStdString();
        process.terminate();
        const Finished f = finish(process);
        expectClean(f, 0);
        const QString line = QStringLiteral("Pellax - Version 6.6: no display answers at ") + c.said +
                             QStringLiteral(", running without a window\n");
        EXPECT_EQ(f.err.count(QStringLiteral("no display answers")) + QString::fromUtf8(err).count(line), 1)
            << err.left(2000).toStdString();
    }
}

// The number of threads of a running process, 0 once it has gone.
int threadCount(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    return 0;
}

// A close from the system in the first moments of start-up, while the application object is
// still being made (its first helper thread has just started) and before the window or the
// log exist, is the same clean close as a later one: exit code 0 and the close line in the log.
TEST_F(ProgramRun, ASignalEarlyInStartUpIsACleanClose)
{
    const QString log = folder.path() + QStringLiteral("/agent.log");
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        QFile::remove(log);
        QProcess process;
        start(process, {QStringLiteral("-DIR=") + folder.path(), QStringLiteral("-LOGFILE=") + log});
        const qint64 pid = process.processId();
        const QDeadlineTimer deadline(finishLimitMs);
        while (threadCount(pid) == 1 && !deadline.hasExpired()) {
        }
        ::kill(pid_t(pid), SIGTERM);
        const Finished f = finish(process);
        expectClean(f, 0);
        EXPECT_TRUE(folder.read(QStringLiteral("agent.log")).endsWith(": Close is requested\r\n"))
            << folder.read(QStringLiteral("agent.log")).right(300).toStdString();
    }
}

// The lock an agent holds on its input folder is free (the agent left none behind).
bool inputFolderUnlocked(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

struct EarlySignalCase {
    const char* name;
    bool heldAtStart; // the agent begins with the close signals blocked, as its restart's new copy does
};

class EarlySignal : public ProgramRun, public ::testing::WithParamInterface<EarlySignalCase> {};

// The process has a handler of its own for SIGTERM.
bool catchesSigterm(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
    return false;
}

// SIGTERM at every delay from the start to 50 ms after it, while the system loads the agent,
// its libraries start and its start-up runs, and once more as soon as it catches the signal.
// Begun with the signals held, every one of them is a clean close: exit code 0 and the close
// line at the log's end. Begun as a service manager starts it, the signal can still come while
// the system loader binds the libraries, before any of the agent's code runs: then the signal
// ends it before it has written or locked anything; once its code runs, never again. No lock
// is left either way.
TEST_P(EarlySignal, EndsCleanlyOrBeforeItDidAnything)
{
    const QString log = folder.path() + QStringLiteral("/agent.log");
    constexpr int OnceItCatches = -1;
    std::vector<int> delaysUs;
    for (int delayUs = 0; delayUs <= 50000; delayUs += 2000)
        delaysUs.push_back(delayUs);
    delaysUs.push_back(OnceItCatches);
    int ended = 0;
    for (const int delayUs : delaysUs) {
        SCOPED_TRACE(delayUs);
        QFile::remove(log);
        QProcess process;
        if (GetParam().heldAtStart)
            process.setChildProcessModifier([] {
                sigset_t close;
                sigemptyset(&close);
                for (const int number : {SIGTERM, SIGINT, SIGHUP})
                    sigaddset(&close, number);
                ::sigprocmask(SIG_BLOCK, &close, nullptr);
            });
        start(process, {QStringLiteral("-DIR=") + folder.path(), QStringLiteral("-LOGFILE=") + log});
        if (delayUs == OnceItCatches) {
            const QDeadlineTimer deadline(finishLimitMs);
            while (!catchesSigterm(process.processId()) && !deadline.hasExpired())
                QThread::usleep(100);
        } else {
            ::usleep(useconds_t(delayUs));
        }
        ::kill(pid_t(process.processId()), SIGTERM);
        const Finished f = finish(process);
        ASSERT_TRUE(f.ended);
        if (f.status == QProcess::CrashExit && !GetParam().heldAtStart && delayUs != OnceItCatches) {
            EXPECT_EQ(f.code, SIGTERM);
            EXPECT_FALSE(QFile::exists(log)) << "ended by the signal after its start-up began";
            ++ended;
        } else {
            expectClean(f, 0);
            EXPECT_TRUE(folder.read(QStringLiteral("agent.log")).endsWith(": Close is requested\r\n"))
                << folder.read(QStringLiteral("agent.log")).right(300).toStdString();
        }
        EXPECT_TRUE(inputFolderUnlocked(folder.path()));
    }
    std::printf("%d of %zu signals came before the agent could catch one\n", ended, delaysUs.size());
}

INSTANTIATE_TEST_SUITE_P(Starts, EarlySignal,
                         ::testing::Values(EarlySignalCase{"HeldAtStart", true},
                                           EarlySignalCase{"AsAServiceManagerStartsIt", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The agent under a service manager: a notification socket the test reads, and a watchdog
// of 0.4 s (a ping every 0.2 s), both in the environment the agent inherits.
class ServiceManagerRun : public ProgramRun {
protected:
    ServiceManagerRun()
    {
        qputenv("NOTIFY_SOCKET", manager.path());
        qputenv("WATCHDOG_USEC", "400000");
        qunsetenv("WATCHDOG_PID");
    }

    EnvironmentGuard environment{"NOTIFY_SOCKET", "WATCHDOG_USEC", "WATCHDOG_PID"};
    NotifySocket manager{folder.file(QStringLiteral("notify"))};
};

// Under systemd (Type=notify) the agent says when it is ready, what its status is, that it
// is stopping, and pings the watchdog while its window thread runs.
TEST_F(ServiceManagerRun, HearsReadyStatusWatchdogAndStopping)
{
    ASSERT_TRUE(manager.isOpen());
    QProcess process;
    start(process, {QStringLiteral("-DIR=") + folder.path(), QStringLiteral("-SILENT")});

    ASSERT_FALSE(manager.until("READY=1").isEmpty()) << "no READY=1";
    // The first pass shows its status in the window and to the manager.
    const QList<QByteArray> untilStatus = manager.until("STATUS=");
    ASSERT_FALSE(untilStatus.isEmpty()) << "no STATUS=";
    EXPECT_TRUE(untilStatus.last().startsWith("STATUS=Processing files in ") ||
                untilStatus.last().startsWith("STATUS=Waiting..."))
        << untilStatus.last().toStdString();
    // Two pings in a row: the timer runs, not a single ping at start-up.
    ASSERT_FALSE(manager.until("WATCHDOG=1").isEmpty());
    ASSERT_FALSE(manager.until("WATCHDOG=1").isEmpty());

    process.terminate();
    EXPECT_FALSE(manager.until("STOPPING=1").isEmpty()) << "no STOPPING=1 after SIGTERM";
    expectClean(finish(process), 0);
}

// Ends every process whose command line names the text (this test's own folder).
void killProcessesNaming(const QString& text)
{
    const QByteArray needle = text.toLocal8Bit();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid || pid == QCoreApplication::applicationPid())
            continue;
        QFile cmdline(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline"));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(needle))
            ::kill(pid_t(pid), SIGKILL);
    }
}

// The agent's self-restart under systemd: the new copy becomes the service's main process
// before the old one ends, reports ready and keeps the watchdog, which named the old one.
TEST_F(ServiceManagerRun, RestartHandsTheServiceToTheNewCopy)
{
    ASSERT_TRUE(manager.isOpen());
    // The restart is due when the walk comes to the second file after the first.
    folder.write(QStringLiteral("in/a.prn"), "first");
    folder.write(QStringLiteral("in/b.prn"), "second");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"PELLAX_TOKEN_KEY", "PELLAX_TOKEN_KEY_FILE", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.path());
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(folder.path());
    // As systemd starts it: WATCHDOG_PID names the agent's own process (the shell execs it).
    process.setProgram(QStringLiteral("/bin/sh"));
    process.setArguments(
        {QStringLiteral("-c"), QStringLiteral("WATCHDOG_PID=$$ exec \"$0\" \"$@\""),
         QStringLiteral(PELLAX_BINARY), QStringLiteral("-DIR=") + folder.path() + QStringLiteral("/in"),
         QStringLiteral("-PREFIX=*"), QStringLiteral("-EXEC=/bin/true"), QStringLiteral("-RESTART=1"),
         QStringLiteral("-SILENT"), QStringLiteral("-SORT=NAME")});
    process.start();
    ASSERT_TRUE(process.waitForStarted());
    const qint64 first = process.processId();
    // Whatever copy this test started ends with it, also when a check fails on the way.
    const auto endCopies =
        qScopeGuard([this] { killProcessesNaming(folder.path() + QStringLiteral("/in")); });

    ASSERT_FALSE(manager.until("READY=1", 20000, first).isEmpty()) << "the first copy sent no READY=1";
    const QList<QByteArray> handover = manager.until("MAINPID=", 20000, first);
    ASSERT_FALSE(handover.isEmpty()) << "no MAINPID= from the copy that restarts";
    for (const QByteArray& m : handover)
        EXPECT_NE(m, "STOPPING=1") << "the old copy said it stops before it handed over";
    const qint64 successor = handover.last().mid(8).toLongLong();
    ASSERT_GT(successor, 0);
    EXPECT_NE(successor, first);
    EXPECT_TRUE(process.waitForFinished(finishLimitMs)) << "the old copy did not end";

    EXPECT_FALSE(manager.until("READY=1", 20000, successor).isEmpty()) << "the new copy sent no READY=1";
    EXPECT_FALSE(manager.until("WATCHDOG=1", 20000, successor).isEmpty()) << "the new copy keeps no watchdog";
    ::kill(pid_t(successor), SIGTERM);
    EXPECT_FALSE(manager.until("STOPPING=1", 20000, successor).isEmpty())
        << "the new copy said nothing at its close";
}

// A command line the agent must refuse without a crash or a hang: "{folder}" in a word
// stands for the row's test folder.
struct HostileWords {
    const char* name;
    QStringList words;
    QString named; // the word the invalid-keyword message names
};

void PrintTo(const HostileWords& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<HostileWords> hostileWords()
{
    const QString longWord = QStringLiteral("-") + QString(100000, QLatin1Char('x'));
    QStringList manyWords;
    for (int i = 0; i < 9999; ++i)
        manyWords << QStringLiteral("-NOCHECK");
    manyWords << QStringLiteral("-BAD");
    return {
        {"quotes and blanks",
         {QStringLiteral("-PREFIX=\"a b\""), QStringLiteral("-TEMP=\" \""), QStringLiteral("  "),
          QStringLiteral("-DIR=\"{folder}/with blank\""), QStringLiteral("'-x \"y'")},
         QStringLiteral("'-x \"y'")},
        {"non-ASCII letters",
         {QStringLiteral("-DIR={folder}/Ärger"), QStringLiteral("-PREFIX=ünï"), QStringLiteral("-FÖÖ=日本")},
         QStringLiteral("-FÖÖ=日本")},
        {"words Qt would take for itself",
         {QStringLiteral("-DIR={folder}"), QStringLiteral("-style=x"), QStringLiteral("-platform"),
          QStringLiteral("xcb")},
         QStringLiteral("-platform")},
        {"ten thousand words", manyWords, QStringLiteral("-BAD")},
        {"a word of 100,000 characters", {longWord}, longWord},
    };
}

class NoCommandLineCrashesOrHangs : public ProgramRun, public ::testing::WithParamInterface<HostileWords> {};

TEST_P(NoCommandLineCrashesOrHangs, InvalidKeywordIsNamed)
{
    const HostileWords& c = GetParam();
    QStringList words = c.words;
    words.replaceInStrings(QStringLiteral("{folder}"), folder.path());
    const Finished f = run(words);
    expectClean(f, 2);
    EXPECT_TRUE(f.err.contains(QStringLiteral("Invalid keyword '") + c.named + QLatin1Char('\'')))
        << f.err.left(500).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Words, NoCommandLineCrashesOrHangs, ::testing::ValuesIn(hostileWords()),
                         [](const auto& info) { return TestName(info.param.name); });

} // namespace
