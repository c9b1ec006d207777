/*
 * Checks how an agent replaces itself with a new copy: which words the copy gets, when a restart
 * is due, and what state the old copy is left in. The Restart fixture uses a recording launcher,
 * so its tests inspect the requested start without running a program. RestartLaunch starts a real
 * probe process, which reports through files named in environment variables; those must be set
 * before the restart, and the files are read only after the probe's word list has appeared.
 */
#include "restart/AgentRestart.h"
#include "AgentContext.h"
#include "RecordingLauncher.h"
#include "RecordingMessages.h"
#include "RecordingView.h"
#include "TempFolder.h"
#include "engine/EngineBinding.h"
#include "log/Trace.h"
#include "restart/QProcessLauncher.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <pthread.h>

namespace {

// Global because a Qt message handler is a plain function pointer and cannot capture a fixture.
QStringList g_trace;

void recordTrace(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_trace << text;
}

// Gives each test a fresh context with known relaunch words, program path and window position. No
// log file is set here, so tests that read the log must set one first.
class Restart : public ::testing::Test {
protected:
    Restart()
    {
        // The first word contains a blank, so a launcher argument list built by splitting
        // relaunchParams at blanks would differ from these words.
        context.settings.relaunchWords = {QStringLiteral("-DIR=/srv/spool in/"),
                                          QStringLiteral("-LOGFILE=x.log")};
        context.settings.relaunchParams = QStringLiteral("-DIR=/srv/spool in/ -LOGFILE=x.log ");
        context.programPath = QStringLiteral("/opt/pellax/bin/pellax");
        view.position = QPoint(466, 206);
        // Marks the session as closing when the window is closed, which lets a test see that the
        // restart went through the view.
        view.onClose = [this] { context.poll.closing = true; };
    }

    QStringList logLines() const
    {
        QStringList lines =
            QString::fromLocal8Bit(folder.read(QStringLiteral("session.log"))).split(QStringLiteral("\r\n"));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    TestFolder folder;
    RecordingView view;
    RecordingMessages messages;
    AgentContext context{view, messages};
    EngineBinding engine{context};
    RecordingLauncher launcher;
    AgentRestart restart{context, engine, launcher};
};

} // namespace

TEST_F(Restart, ModeWordFollowsTheVisibilityAtTheMomentOfTheRestart)
{
    // Silent wins over visibility, and a hidden window gives -MINIMIZE. The start setting varies
    // against the window to show that it has no say: started minimized but now visible gives no
    // mode word.
    const struct {
        bool silent;
        bool windowVisible;
        bool minimizedAtStart;
        const char* modeWord; // "" for none
    } cases[] = {
        {true, true, false, "-SILENT"}, {true, false, true, "-SILENT"},     {false, true, true, ""},
        {false, true, false, ""},       {false, false, false, "-MINIMIZE"}, {false, false, true, "-MINIMIZE"},
    };
    for (const auto& c : cases) {
        context.settings.silent = c.silent;
        context.settings.minimized = c.minimizedAtStart;
        view.windowVisible = c.windowVisible;
        context.settings.filesProcessed = 200;
        QStringList expected = {QStringLiteral("-DIR=/srv/spool in/"), QStringLiteral("-LOGFILE=x.log"),
                                QStringLiteral("-XY=466,206"), QStringLiteral("-START=200")};
        if (*c.modeWord)
            expected << QString::fromLatin1(c.modeWord);
        // Six calls run on the same settings, so this also shows that building the words does not
        // add to the stored relaunch words.
        EXPECT_EQ(restart.relaunchWords(), expected) << c.silent << c.windowVisible << c.minimizedAtStart;
    }
}

TEST_F(Restart, RestartStartsTheOwnProgramLogsTheBlockAndCloses)
{
    context.settings.logFile = folder.file(QStringLiteral("session.log"));
    context.log.setLogFile(context.settings.logFile);
    context.settings.filesProcessed = 50;
    // Differs from filesProcessed so that the expected -START=50 can come only from the current
    // count, not from the count this copy began with.
    context.settings.startCount = 40;
    view.windowVisible = false; // in the tray
    restart.RestartAgent();

    ASSERT_EQ(launcher.starts.size(), 1);
    EXPECT_EQ(launcher.starts[0].program, context.programPath);
    EXPECT_EQ(launcher.starts[0].arguments, QStringList({"-DIR=/srv/spool in/", "-LOGFILE=x.log",
                                                         "-XY=466,206", "-START=50", "-MINIMIZE"}));
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 2);
    // The stamp, then the same date and time again inside the text.
    static const QRegularExpression shape(QStringLiteral(
        "^(.+ \\d\\d:\\d\\d:\\d\\d): (.+ \\d\\d:\\d\\d:\\d\\d): restart, 50 files have been processed\\.$"));
    EXPECT_TRUE(shape.match(lines[0]).hasMatch()) << lines[0].toStdString();
    // The second line of the block is a ruler of exactly 100 dots.
    EXPECT_EQ(lines[1], QString(100, QLatin1Char('.')));
    EXPECT_TRUE(context.settings.quitWhenDone);
    EXPECT_EQ(view.closeCalls, 1);
    EXPECT_TRUE(context.poll.closing);
    EXPECT_TRUE(context.lifetime.endRequested());
}

TEST_F(Restart, WithoutALogNothingTouchesTheDisk)
{
    // The fixture leaves the log file unset, so the folder must stay empty although the start
    // itself takes place.
    restart.RestartAgent();
    EXPECT_EQ(launcher.starts.size(), 1);
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

TEST_F(Restart, ANewCopyThatDoesNotStartIsLoggedAndThisCopyGoesOn)
{
    context.settings.logFile = folder.file(QStringLiteral("session.log"));
    context.log.setLogFile(context.settings.logFile);
    // Makes the recorder report a failed start. The old copy must then stay usable: not told to
    // quit, not closed, and with no end requested.
    launcher.result = false;
    restart.RestartAgent();
    EXPECT_EQ(logLines()
                  .filter(QStringLiteral(": *restart failed: /opt/pellax/bin/pellax could not be started*"))
                  .size(),
              1);
    EXPECT_FALSE(context.settings.quitWhenDone);
    EXPECT_EQ(view.closeCalls, 0);
    EXPECT_FALSE(context.lifetime.endRequested());
}

// A close that came while the file was handled (or in the pump after it) ends the agent: a new
// copy started then would poll on beside the close.
TEST_F(Restart, ACloseUnderWayStartsNoNewCopy)
{
    context.settings.logFile = folder.file(QStringLiteral("session.log"));
    context.log.setLogFile(context.settings.logFile);
    context.settings.filesProcessed = 50;
    context.poll.closing = true;
    restart.RestartAgent("upload memory");
    EXPECT_TRUE(launcher.starts.isEmpty());
    EXPECT_FALSE(context.lifetime.handedOver());
    // Neither the restart block nor a failure line may appear, since both contain this word.
    EXPECT_TRUE(logLines().filter(QStringLiteral("restart")).isEmpty());
}

// What the FTP pass hands over goes to the new copy alone, under the variable it takes away.
TEST_F(Restart, TheHandOverGoesWithTheNewCopyAlone)
{
    restart.RestartAgent("upload memory");
    ASSERT_EQ(launcher.starts.size(), 1);
    EXPECT_EQ(launcher.starts[0].handedBytes, QByteArray("upload memory"));
    // The bytes travel together with the variable's name, so the launcher can set it for the new
    // process.
    EXPECT_EQ(launcher.starts[0].handedBytesVariable, QByteArray(AgentRestart::HandOverVariable));
}

TEST_F(Restart, TheNewCopyGetsThePasswordAndTheTraceNever)
{
    // The lower-case -pass= must be recognised as a password, while -PASSIVE, which begins with
    // the same letters, must pass unmasked.
    context.settings.relaunchWords = {QStringLiteral("-FTP=127.0.0.1"), QStringLiteral("-pass=topsecret"),
                                      QStringLiteral("-PASSIVE")};
    context.settings.filesProcessed = 10;
    g_trace.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordTrace);
    Trace::enable(true);
    restart.RestartAgent();
    Trace::enable(false);
    // The handler is put back before the first ASSERT, which could leave the test early and let
    // later tests write into g_trace.
    qInstallMessageHandler(previous);

    ASSERT_EQ(launcher.starts.size(), 1);
    // The launcher gets the password as it was given; the masking applies to the trace text alone.
    EXPECT_EQ(launcher.starts[0].arguments.mid(0, 3),
              QStringList({"-FTP=127.0.0.1", "-pass=topsecret", "-PASSIVE"}));
    const QString trace = g_trace.join(QLatin1Char('\n'));
    EXPECT_FALSE(trace.contains(QStringLiteral("topsecret"))) << trace.toStdString();
    EXPECT_TRUE(
        trace.contains(QStringLiteral(" -FTP=127.0.0.1 -PASS=******** -PASSIVE -XY=466,206 -START=10")))
        << trace.toStdString();
}

namespace {

// One row of the table: the restart interval, the count this copy began with, the count now, and
// the expected answer.
struct DueCase {
    int restartAfter, startCount, filesProcessed;
    bool due;
};

// GoogleTest finds this by its name and argument type and prints a failing row as words instead of
// raw bytes.
void PrintTo(const DueCase& c, std::ostream* out)
{
    *out << "-RESTART=" << c.restartAfter << " -START=" << c.startCount << ", " << c.filesProcessed
         << " processed";
}

class RestartDue : public Restart, public ::testing::WithParamInterface<DueCase> {};

} // namespace

TEST_P(RestartDue, OnlyAfterProgressOnAMultiple)
{
    // A restart is due when the interval is positive, the count is a multiple of it, and the count
    // has moved past the start. With interval 10 and start 10, a count of 10 is not due, 11 is no
    // multiple, and 20 is due. Without the progress rule a new copy started at 10 would restart
    // again at once.
    const DueCase& c = GetParam();
    context.settings.restartAfter = c.restartAfter;
    context.settings.startCount = c.startCount;
    context.settings.filesProcessed = c.filesProcessed;
    EXPECT_EQ(restart.restartDue(), c.due)
        << c.restartAfter << " " << c.startCount << " " << c.filesProcessed;
}

INSTANTIATE_TEST_SUITE_P(Counts, RestartDue,
                         ::testing::Values(DueCase{10, 0, 10, true}, DueCase{10, 0, 0, false},
                                           DueCase{10, 0, 9, false}, DueCase{10, 0, 20, true},
                                           DueCase{10, 10, 10, false}, DueCase{10, 10, 11, false},
                                           DueCase{10, 10, 20, true}, DueCase{10, 40, 50, true},
                                           DueCase{0, 0, 100, false}, DueCase{-1, 0, 100, false},
                                           DueCase{1, 0, 1, true}, DueCase{1, 5, 5, false},
                                           DueCase{100, 0, 100, true}, DueCase{100, 0, 150, false}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores here, so a
                             // minus sign is spelled out: the row -1, 0, 100 becomes
                             // every_minus1_from_0_at_100.
                             const DueCase& c = info.param;
                             return "every_" + std::string(c.restartAfter < 0 ? "minus" : "") +
                                    std::to_string(std::abs(c.restartAfter)) + "_from_" +
                                    std::to_string(c.startCount) + "_at_" + std::to_string(c.filesProcessed);
                         });

// The real launcher starting the probe in place of the agent's program.
class RestartLaunch : public ::testing::Test {
protected:
    RestartLaunch()
    {
        // The probe inherits this variable and writes its word list to the named file.
        qputenv("PELLAX_PROBE_OUT", out.toLocal8Bit());
        context.programPath = QStringLiteral(PELLAX_RESTART_PROBE);
    }
    ~RestartLaunch() override { qunsetenv("PELLAX_PROBE_OUT"); }

    // The probe runs detached; waits for its list, without asserting how long it took.
    bool probeFinished() const
    {
        // Looks every 20 ms for up to 30 seconds and returns as soon as the file exists, so the
        // limit costs time only when the probe fails.
        const QDeadlineTimer deadline(30000);
        while (!QFile::exists(out) && !deadline.hasExpired())
            QThread::msleep(20);
        return QFile::exists(out);
    }

    TestFolder folder;
    // Initialised from folder, which therefore has to be declared before it.
    const QString out = folder.file(QStringLiteral("words.txt"));
    RecordingView view;
    RecordingMessages messages;
    AgentContext context{view, messages};
    EngineBinding engine{context};
    QProcessLauncher launcher;
    AgentRestart restart{context, engine, launcher};
};

// The new process gets every word whole, blanks and quotes included.
TEST_F(RestartLaunch, WordsArriveWholeInTheNewProcess)
{
    // 9 characters plus 3000 make a word of 3009.
    const QString longWord = QStringLiteral("-BACKUP=/") + QString(3000, QLatin1Char('b'));
    context.settings.relaunchWords = {QStringLiteral("-DIR=/srv/spool in/"),
                                      QStringLiteral("-EXEC=\"a b\" c"), QStringLiteral("-PATTERN=*.tlx"),
                                      QStringLiteral("-TEMP=$HOME;x"), longWord};
    context.settings.filesProcessed = 7;
    // A negative coordinate must come through with its sign, as -XY=-5,30.
    view.position = QPoint(-5, 30);
    restart.RestartAgent();

    ASSERT_TRUE(probeFinished());
    QStringList words =
        QString::fromLocal8Bit(folder.read(QStringLiteral("words.txt"))).split(QLatin1Char('\n'));
    // Drops the empty piece after the final line break. The remaining list ends with the probe's
    // working directory, which must be the same as this process's.
    words.removeAll(QString());
    // Nothing is cut, however long the words are.
    EXPECT_EQ(words,
              QStringList({"-DIR=/srv/spool in/", "-EXEC=\"a b\" c", "-PATTERN=*.tlx", "-TEMP=$HOME;x",
                           longWord, "-XY=-5,30", "-START=7", QStringLiteral("cwd=") + QDir::currentPath()}));
    EXPECT_TRUE(context.settings.quitWhenDone);
}

// The new copy reads what this one hands over from the descriptor that its variable names; a
// start without a hand-over has neither.
TEST_F(RestartLaunch, TheNewCopyReadsTheHandOverFromItsDescriptor)
{
    const QString handed = folder.file(QStringLiteral("handed.txt"));
    qputenv("PELLAX_PROBE_HANDED_OUT", handed.toLocal8Bit());
    context.settings.relaunchWords = {QStringLiteral("-DIR=/srv/spool")};
    // 70023 bytes in total, more than the 65536 a Linux pipe holds by default, so a hand-over that
    // relied on one pipe buffer would not fit.
    const QByteArray memory = QByteArray("pellax upload memory 1\n") + QByteArray(70000, 'x');
    restart.RestartAgent(memory);
    ASSERT_TRUE(probeFinished());
    // Compared inside EXPECT_TRUE so that a mismatch does not print the whole content.
    EXPECT_TRUE(folder.read(QStringLiteral("handed.txt")) == memory);

    // Without this, probeFinished would see the first probe's file and return before the second
    // probe had reported.
    QFile::remove(out);
    // A second restart is possible because this fixture sets no onClose handler, so the first one
    // does not mark the session as closing through the view.
    restart.RestartAgent();
    qunsetenv("PELLAX_PROBE_HANDED_OUT");
    ASSERT_TRUE(probeFinished());
    EXPECT_EQ(folder.read(QStringLiteral("handed.txt")), QByteArray("none"));
}

// The token key stays with the agent: its own new copy needs it to read a "-CONNECT=" token.
TEST_F(RestartLaunch, TheNewCopyInheritsTheTokenKey)
{
    qputenv("PELLAX_PROBE_ENV_OUT", folder.file(QStringLiteral("env.txt")).toLocal8Bit());
    qputenv("PELLAX_TOKEN_KEY", "0123456789abcdef");
    qputenv("PELLAX_TOKEN_KEY_FILE", "/etc/pellax/token.key");
    context.settings.relaunchWords = {QStringLiteral("-DIR=/srv/spool")};
    restart.RestartAgent();
    // Cleared before the first ASSERT can end the test, so the key does not reach later tests. The
    // probe got its own copy of the environment at its start.
    for (const char* name : {"PELLAX_PROBE_ENV_OUT", "PELLAX_TOKEN_KEY", "PELLAX_TOKEN_KEY_FILE"})
        qunsetenv(name);

    // The probe writes its environment before its words.
    ASSERT_TRUE(probeFinished());
    // The empty last element comes from the line break after the second variable.
    EXPECT_EQ(QString::fromLocal8Bit(folder.read(QStringLiteral("env.txt"))).split(QLatin1Char('\n')),
              QStringList(
                  {"PELLAX_TOKEN_KEY=0123456789abcdef", "PELLAX_TOKEN_KEY_FILE=/etc/pellax/token.key", ""}));
}

namespace {

// Tells whether at least one of the three close signals is blocked in the calling thread.
bool closeSignalsBlockedHere()
{
    // With a null set, pthread_sigmask changes nothing and just stores the current mask here.
    sigset_t blocked;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    return sigismember(&blocked, SIGTERM) == 1 || sigismember(&blocked, SIGINT) == 1 ||
           sigismember(&blocked, SIGHUP) == 1;
}

} // namespace

// A close sent to the new copy while the system still loads it (before it can catch one) must
// wait for it: it begins with the close signals blocked, and this copy gets them back at once.
TEST_F(RestartLaunch, TheNewCopyBeginsWithTheCloseSignalsHeld)
{
    // A child inherits its parent's signal mask, so signals already blocked here would make the
    // probe's report prove nothing about the launcher.
    ASSERT_FALSE(closeSignalsBlockedHere());
    qputenv("PELLAX_PROBE_MASK_OUT", folder.file(QStringLiteral("mask.txt")).toLocal8Bit());
    context.settings.relaunchWords = {QStringLiteral("-DIR=/srv/spool")};
    restart.RestartAgent();
    qunsetenv("PELLAX_PROBE_MASK_OUT");
    EXPECT_FALSE(closeSignalsBlockedHere()) << "held beyond the start";

    // The probe writes what it began with before its words.
    ASSERT_TRUE(probeFinished());
    // All three signals must be reported as held, in this order.
    EXPECT_EQ(folder.read(QStringLiteral("mask.txt")), QByteArray("TERM\nINT\nHUP\n"));
}
