// The FTP pass when the server refuses, vanishes, stalls or sends names it should not.
#include "FtpPassFixture.h"
#include "path/SpoolPath.h"
#include "polling/PollingCycle.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <fstream>

namespace {

using FtpPassFailureTest = FtpPassFixture;

// Seven refused logins in a row: the first shows the login error, the next six the retry
// count, each waiting 30 s for the next tick; the seventh releases the engine, tells the
// operator and ends the agent.
TEST_F(FtpPassFailureTest, SevenRefusedLoginsGiveUpTheHost)
{
    startServer({QStringLiteral("--refuse-logins"), QStringLiteral("1-7")});
    build();
    engine->loadTolvex();
    ASSERT_TRUE(engine->handleHeld());

    QStringList shown;
    for (int attempt = 1; attempt <= 7; ++attempt) {
        EXPECT_FALSE(runPass()) << "attempt " << attempt;
        shown << view.status;
        if (attempt < 7) {
            EXPECT_TRUE(timer1.isActive()) << "attempt " << attempt;
            EXPECT_EQ(timer1.interval(), FtpPass::LoginRetryInterval) << "attempt " << attempt;
            EXPECT_FALSE(view.animating);
            EXPECT_TRUE(messages.texts.isEmpty());
            EXPECT_FALSE(context.lifetime.endRequested());
        }
    }
    const QStringList expected{"*Login error* on 127.0.0.1", "*Retry #1 on 127.0.0.1",
                               "*Retry #2 on 127.0.0.1",     "*Retry #3 on 127.0.0.1",
                               "*Retry #4 on 127.0.0.1",     "*Retry #5 on 127.0.0.1",
                               "*Retry #6 on 127.0.0.1"};
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(messages.texts, QStringList{QStringLiteral("Host 127.0.0.1 unreachable.")});
    EXPECT_EQ(messages.flagList, QList<unsigned>{MessageFlags::Ok});
    EXPECT_TRUE(context.lifetime.endRequested());
    EXPECT_EQ(context.lifetime.exitCode(), 3) << "a host given up is no requested close";
    EXPECT_FALSE(timer1.isActive()) << "the agent is ending";
    EXPECT_FALSE(engine->handleHeld()) << "the engine was released";
    EXPECT_EQ(server->commands({QStringLiteral("USER")}).size(), 7);
    EXPECT_FALSE(logText().contains(QStringLiteral("FTP lost connection")))
        << "login failures are not logged";
}

// The same series driven by Timer1 itself, as the running agent does: each retry is the next
// tick. Only the interval is shortened, through the pass's test seam.
TEST_F(FtpPassFailureTest, RetrySeriesRunsOnTimer1UntilTheAgentEnds)
{
    startServer({QStringLiteral("--refuse-logins"), QStringLiteral("1-7")});
    build();
    pass->setLoginRetryIntervalForTest(1);
    QEventLoop loop;
    context.lifetime.onEndRequested = [&] { loop.quit(); };
    int ticks = 0;
    QObject::connect(&timer1, &QTimer::timeout, [&] {
        ++ticks;
        pollTimer.hold();
        PassFlags f;
        pass->run(f);
    });
    pollTimer.retryIn(0);
    loop.exec();
    EXPECT_EQ(ticks, 7);
    EXPECT_EQ(messages.texts, QStringList{QStringLiteral("Host 127.0.0.1 unreachable.")});
}

// A login that succeeds after three failures ends the series: a later failure starts a new
// one with the login error text, not with the next retry count.
TEST_F(FtpPassFailureTest, SuccessfulLoginEndsTheSeries)
{
    putOnServer(QStringLiteral("in/a.tlx"));
    startServer({QStringLiteral("--refuse-logins"), QStringLiteral("1-3")});
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(runPass());
    EXPECT_EQ(view.status, QStringLiteral("*Retry #2 on 127.0.0.1"));
    EXPECT_TRUE(runPass());
    EXPECT_FALSE(onServer(QStringLiteral("in/a.tlx")));
    EXPECT_FALSE(context.poll.loginFailed);
    EXPECT_EQ(timer1.interval(), 2000) << "the poll interval is back";

    server->stop();
    EXPECT_FALSE(runPass()) << "the open session fails its test";
    EXPECT_EQ(view.status, lostText());
    EXPECT_FALSE(runPass()) << "nothing listens: a refused connect";
    EXPECT_EQ(view.status, QStringLiteral("*Login error* on 127.0.0.1"));
    EXPECT_EQ(context.poll.retryCount, 0);
}

// The server dies in the middle of a pass: the pass reports the lost connection, and the
// next pass reconnects and finishes; every file is handled once and none is lost.
TEST_F(FtpPassFailureTest, ServerStoppedMidPassIsPickedUpByTheNextPass)
{
    context.settings.persistent = true;
    putOnServer(QStringLiteral("in/a.tlx"));
    putOnServer(QStringLiteral("in/b.tlx"));
    startServer({QStringLiteral("--exit-on"), QStringLiteral("RETR:2")});

    EXPECT_FALSE(runPass());
    EXPECT_EQ(view.status, lostText());
    EXPECT_TRUE(logText().contains(QStringLiteral("FTP lost connection")));
    EXPECT_FALSE(context.poll.connected);
    EXPECT_TRUE(timer1.isActive());
    EXPECT_EQ(timer1.interval(), 2000);
    EXPECT_FALSE(view.animating);
    EXPECT_FALSE(onServer(QStringLiteral("in/a.tlx")));
    EXPECT_TRUE(onServer(QStringLiteral("in/b.tlx")));

    FtpTestServer again(work.file(QStringLiteral("server")));
    ASSERT_TRUE(again.start(server->port())) << again.error().toStdString();
    EXPECT_TRUE(runPass());
    EXPECT_FALSE(onServer(QStringLiteral("in/b.tlx")));
    EXPECT_TRUE(inBackup(QStringLiteral("a.tlx")));
    EXPECT_TRUE(inBackup(QStringLiteral("b.tlx")));
    EXPECT_EQ(context.settings.filesProcessed, 2);
    EXPECT_TRUE(tempFiles().isEmpty());
}

TEST_F(FtpPassFailureTest, MissingInputFolderIsAFailedWalk)
{
    context.settings.inputDir = QStringLiteral("/nowhere");
    startServer();
    EXPECT_FALSE(runPass());
    EXPECT_EQ(view.status, lostText());
    EXPECT_TRUE(logText().contains(QStringLiteral("FTP lost connection during changeDir()")));
    EXPECT_FALSE(context.poll.connected);
    EXPECT_TRUE(timer1.isActive());
    EXPECT_FALSE(view.animating);
}

struct StallCase {
    const char* behaviour;
    const char* value;
};

class FtpPassStallTest : public FtpPassFixture, public ::testing::WithParamInterface<StallCase> {};

// A server that stops answering never hangs the agent: the pass ends as a lost connection,
// the file stays on the server and nothing is left in the work folder.
TEST_P(FtpPassStallTest, StalledServerEndsThePassAsALostConnection)
{
    const QStringList behaviours{QString::fromLatin1(GetParam().behaviour),
                                 QString::fromLatin1(GetParam().value)};
    if (behaviours.last() == QLatin1String("NOOP")) {
        // Only a session that has been quiet for a while is asked: a first pass opens it.
        context.settings.persistent = true;
        startServer(behaviours);
        ASSERT_TRUE(runPass());
        QThread::msleep(FtpClient::FreshReply.count() + 100);
        putOnServer(QStringLiteral("in/a.tlx"));
    } else {
        putOnServer(QStringLiteral("in/a.tlx"));
        startServer(behaviours);
    }
    EXPECT_FALSE(runPass());
    EXPECT_EQ(view.status, lostText());
    EXPECT_TRUE(logText().contains(QStringLiteral("FTP lost connection")));
    EXPECT_FALSE(view.animating);
    EXPECT_TRUE(timer1.isActive());
    EXPECT_TRUE(onServer(QStringLiteral("in/a.tlx")));
    EXPECT_TRUE(tempFiles().isEmpty()) << tempFiles().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(context.settings.filesProcessed, 0);
}

INSTANTIATE_TEST_SUITE_P(Stalls, FtpPassStallTest,
                         ::testing::Values(StallCase{"--stall", "NLST"}, StallCase{"--stall", "RETR"},
                                           StallCase{"--stall", "NOOP"}, StallCase{"--stall", "CWD"},
                                           StallCase{"--stall-data", "a.tlx"}),
                         [](const auto& info) { return TestName(info.param.behaviour, info.param.value); });

// Names that do not stand for one file of the folder are never fetched, handed over or
// deleted, and the trace says so; the good files of the listing are handled.
TEST_F(FtpPassFailureTest, UnsafeNamesAreLeftAlone)
{
    context.settings.filePattern = QStringLiteral("*");
    putOnServer(QStringLiteral("in/good.tlx"));
    putOnServer(QStringLiteral("in/back\\slash.tlx"));
    putOnServer(QStringLiteral("outside.tlx"), "must stay");
    startServer({QStringLiteral("--extra-name"), QStringLiteral("../outside.tlx"),
                 QStringLiteral("--extra-name"), QStringLiteral(".."), QStringLiteral("--extra-name"),
                 QStringLiteral("."), QStringLiteral("--extra-name"),
                 QStringLiteral("sub/../../outside.tlx")});
    TraceCapture trace;
    EXPECT_TRUE(runPass());

    EXPECT_FALSE(onServer(QStringLiteral("in/good.tlx")));
    EXPECT_TRUE(onServer(QStringLiteral("in/back\\slash.tlx")));
    EXPECT_TRUE(onServer(QStringLiteral("outside.tlx")));
    EXPECT_EQ(context.settings.filesProcessed, 1);
    EXPECT_EQ(server->commands({QStringLiteral("RETR")}), QStringList{QStringLiteral("RETR good.tlx")});
    EXPECT_EQ(server->commands({QStringLiteral("DELE")}), QStringList{QStringLiteral("DELE good.tlx")});
    EXPECT_EQ(filesNamed(QStringLiteral("outside.tlx")).size(), 1) << "only the server's own file";
    EXPECT_TRUE(trace.contains(QStringLiteral("../outside.tlx")));
    EXPECT_TRUE(trace.contains(QStringLiteral("back\\slash.tlx")));
}

struct NameHereCase {
    const char* name;
    FtpTestServer::Kind kind;
    QByteArray onServer; // a file of the server folder under these bytes, or none
    QString listedAlone; // a name the listing shows with no file behind it, or none
};

void PrintTo(const NameHereCase& row, std::ostream* os)
{
    *os << row.name;
}

class FtpPassNameHereTest : public FtpPassFixture, public ::testing::WithParamInterface<NameHereCase> {};

// A name that cannot be sent back as listed, or that no file here can have, is never fetched
// or deleted: a name of Latin-1 bytes once went out as another name (the bytes replaced), and
// an overlong one came down on every pass to fail at its rename, said as a work folder that
// cannot be written. The good file of the listing is handled.
TEST_P(FtpPassNameHereTest, IsLeftOnTheServer)
{
    const NameHereCase& row = GetParam();
    if (row.kind == FtpTestServer::Kind::Vsftpd && !FtpTestServer::vsftpdInstalled())
        GTEST_SKIP() << "vsftpd is not installed (/usr/sbin/vsftpd)";
    putOnServer(QStringLiteral("in/good.tlx"));
    const SpoolPath odd = SpoolPath::fromNative(work.file(QStringLiteral("server/in"))).child(row.onServer);
    if (!row.onServer.isEmpty()) {
        std::ofstream(odd.bytes().toStdString()) << "an odd name\n";
        ASSERT_TRUE(std::ifstream(odd.bytes().toStdString()).good());
    }
    QStringList behaviours;
    if (!row.listedAlone.isEmpty())
        behaviours << QStringLiteral("--extra-name") << row.listedAlone;
    startServer(behaviours, row.kind);
    TraceCapture trace;
    EXPECT_TRUE(runPass());

    EXPECT_EQ(context.settings.filesProcessed, 1);
    EXPECT_FALSE(onServer(QStringLiteral("in/good.tlx")));
    EXPECT_EQ(server->commands({QStringLiteral("RETR")}), QStringList{QStringLiteral("RETR good.tlx")});
    EXPECT_EQ(server->commands({QStringLiteral("DELE")}), QStringList{QStringLiteral("DELE good.tlx")});
    if (!row.onServer.isEmpty()) {
        EXPECT_TRUE(std::ifstream(odd.bytes().toStdString()).good());
    }
    EXPECT_TRUE(trace.contains(QStringLiteral("it does not name a file here")));
    EXPECT_FALSE(logText().contains(QStringLiteral("cannot be written"))) << logText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Names, FtpPassNameHereTest,
    ::testing::Values(NameHereCase{"Latin1OnVsftpd", FtpTestServer::Kind::Vsftpd, "caf\xE9.tlx", {}},
                      NameHereCase{"LongerThanAFileNameHere",
                                   FtpTestServer::Kind::Pyftpdlib,
                                   {},
                                   QString(300, QLatin1Char('x')) + QStringLiteral(".tlx")}),
    [](const auto& info) { return std::string(info.param.name); });

// A server lost in the look after a download ends the pass as a lost connection, and the
// download, neither judged nor handed on, does not stay in the work folder.
TEST_F(FtpPassFailureTest, ServerLostInTheLookAfterTheDownloadLeavesNoDownload)
{
    putOnServer(QStringLiteral("in/a.tlx"));
    startServer({QStringLiteral("--exit-on"), QStringLiteral("MLST:2")});
    EXPECT_FALSE(runPass());
    ASSERT_EQ(server->commands({QStringLiteral("RETR")}), QStringList{QStringLiteral("RETR a.tlx")});
    EXPECT_TRUE(onServer(QStringLiteral("in/a.tlx")));
    EXPECT_EQ(context.settings.filesProcessed, 0);
    EXPECT_TRUE(tempFiles().isEmpty()) << tempFiles().join(u' ').toStdString();
}

// A listed name that the server will not send (here a folder) leaves no local file: it stays
// on the server and the files after it are still handled.
TEST_F(FtpPassFailureTest, NameThatYieldsNoFileStaysAndTheWalkGoesOn)
{
    QDir().mkpath(work.file(QStringLiteral("server/in/a-folder.tlx")));
    putOnServer(QStringLiteral("in/z.tlx"));
    work.write(QStringLiteral("temp/a-folder.tlx"), "an older copy");
    startServer();
    EXPECT_TRUE(runPass());
    EXPECT_TRUE(QFileInfo(work.file(QStringLiteral("server/in/a-folder.tlx"))).isDir());
    EXPECT_FALSE(onServer(QStringLiteral("in/z.tlx")));
    EXPECT_EQ(context.settings.filesProcessed, 1) << "the older local copy was not taken for the download";
    EXPECT_TRUE(server->commands({QStringLiteral("DELE")}) == QStringList{QStringLiteral("DELE z.tlx")});
}

// A work folder that downloads cannot be written into (here a file stands in its place; a
// full disk is the usual case) is said once in the log and on standard error, not on every
// file and pass; the files stay on the server; once a download fits again that is said too.
TEST_F(FtpPassFailureTest, WorkFolderThatCannotBeWrittenIsSaidOnceAndAgainWhenItWorks)
{
    const QString blocked = work.write(QStringLiteral("blocked"), "a file, not a folder");
    context.settings.tempDir = blocked + QLatin1Char('/');
    putOnServer(QStringLiteral("in/a.tlx"));
    putOnServer(QStringLiteral("in/b.tlx"));
    startServer();
    EXPECT_TRUE(runPass());
    EXPECT_TRUE(runPass());
    EXPECT_TRUE(onServer(QStringLiteral("in/a.tlx")));
    EXPECT_TRUE(onServer(QStringLiteral("in/b.tlx")));
    const QString shown = SpoolPath(context.settings.tempDir).shown();
    const QString failing = QStringLiteral("Work folder ") + shown + QStringLiteral(" cannot be written (");
    ASSERT_EQ(messages.notes.size(), 1) << qPrintable(messages.notes.join(QLatin1Char('\n')));
    EXPECT_TRUE(messages.notes[0].startsWith(failing)) << qPrintable(messages.notes[0]);
    EXPECT_TRUE(messages.notes[0].endsWith(QStringLiteral("); the files stay on the server until it can.")));
    EXPECT_EQ(logText().count(failing), 1) << qPrintable(logText());

    ASSERT_TRUE(QFile::remove(blocked));
    ASSERT_TRUE(QDir().mkdir(blocked));
    EXPECT_TRUE(runPass());
    EXPECT_FALSE(onServer(QStringLiteral("in/a.tlx")));
    EXPECT_FALSE(onServer(QStringLiteral("in/b.tlx")));
    const QString works = QStringLiteral("Work folder ") + shown + QStringLiteral(" is written again.");
    EXPECT_EQ(messages.notes, QStringList({messages.notes.value(0), works}));
    EXPECT_EQ(logText().count(works), 1) << qPrintable(logText());
}

struct LeftAloneCase {
    const char* what;
    const char* name;
    QByteArray content;
    const char* engineDll;   // relative to the test folder; empty: the scripted engine
    const char* execCommand; // empty: "AUTO"
};

class FtpPassLeftAloneTest : public FtpPassFixture, public ::testing::WithParamInterface<LeftAloneCase> {};

// A fetched file that ProcessFile leaves alone (not handled, not counted) stays on the server,
// so the next pass offers it again, as the drop folder does in local mode.
TEST_P(FtpPassLeftAloneTest, FileThatIsNotHandledStaysOnTheServer)
{
    const LeftAloneCase& c = GetParam();
    AgentSettings& s = context.settings;
    s.filePattern = QStringLiteral("*");
    if (*c.engineDll)
        s.engineDll = work.file(QString::fromLatin1(c.engineDll));
    if (*c.execCommand)
        s.execCommand = QString::fromLatin1(c.execCommand);
    const QString name = QString::fromLatin1(c.name);
    putOnServer(QStringLiteral("in/") + name, c.content);
    startServer();
    EXPECT_TRUE(runPass()) << c.what;
    EXPECT_TRUE(onServer(QStringLiteral("in/") + name)) << c.what;
    EXPECT_EQ(s.filesProcessed, 0) << c.what;
    EXPECT_TRUE(server->commands({QStringLiteral("DELE")}).isEmpty()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(NotHandled, FtpPassLeftAloneTest,
                         ::testing::Values(LeftAloneCase{"engine that cannot be loaded", "job.tlx", "job\n",
                                                         "nowhere/libTolvex.so", ""},
                                           LeftAloneCase{"archive that cannot be read", "pack.zip",
                                                         "PK\x03\x04 not an archive", "", ""},
                                           LeftAloneCase{"program that cannot be started", "job.dat", "data",
                                                         "", "/nowhere/pellax-no-program"}),
                         [](const auto& info) { return TestName(info.param.what); });

struct CloseCase {
    const char* what;
    QStringList behaviours;
    const char* inputDir;
};

class FtpPassCloseTest : public FtpPassFixture, public ::testing::WithParamInterface<CloseCase> {};

// The window closes (or the system ends the agent) during a pass whose server then fails:
// the agent ends after the pass, as after any other pass, instead of arming Timer1 for the
// next attempt and going on with the server.
TEST_P(FtpPassCloseTest, CloseDuringAFailingPassEndsTheAgent)
{
    const CloseCase& c = GetParam();
    context.settings.inputDir = QString::fromLatin1(c.inputDir);
    putOnServer(QStringLiteral("in/a.tlx"));
    startServer(c.behaviours);
    build();
    PollingCycle cycle(context, *pipeline, *engine, *restart);
    FtpPass ftpPass(context, *pipeline, *engine, *restart, cycle.timer(), *ftp);
    cycle.setRemotePass(&ftpPass);
    // Arrives while the pass waits for the server's first answer.
    QTimer::singleShot(0, [this] { context.poll.closing = true; });
    cycle.Timer1Timer();
    EXPECT_TRUE(context.poll.closing) << c.what;
    EXPECT_TRUE(context.lifetime.endRequested()) << c.what;
    EXPECT_FALSE(cycle.Timer1().isActive()) << c.what;
    EXPECT_TRUE(onServer(QStringLiteral("in/a.tlx"))) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Closes, FtpPassCloseTest,
    ::testing::Values(CloseCase{"login refused", {"--refuse-logins", "1-7"}, "/in"},
                      CloseCase{"server gone during the download", {"--exit-on", "RETR"}, "/in"},
                      CloseCase{"input folder missing", {}, "/nowhere"}),
    [](const auto& info) { return TestName(info.param.what); });

} // namespace
