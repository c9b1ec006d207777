// The FTP pass fetching, handing over and deleting spool files on real servers.
#include "FtpPassFixture.h"

#include <QThread>

namespace {

const QStringList SessionVerbs{QStringLiteral("USER"), QStringLiteral("CWD"),  QStringLiteral("CDUP"),
                               QStringLiteral("RETR"), QStringLiteral("DELE"), QStringLiteral("QUIT")};

class FtpPassServersTest : public FtpPassFixture, public ::testing::WithParamInterface<FtpTestServer::Kind> {
protected:
    void SetUp() override
    {
        FtpPassFixture::SetUp();
        if (GetParam() == FtpTestServer::Kind::Vsftpd && !FtpTestServer::vsftpdInstalled())
            GTEST_SKIP() << "vsftpd is not installed (/usr/sbin/vsftpd); its listing dialect is not tested";
    }
    void startServer() { FtpPassFixture::startServer({}, GetParam()); }
    QString user() const { return QStringLiteral("USER ") + server->user(); }
};

TEST_P(FtpPassServersTest, MatchingFilesAreFetchedHandledAndDeletedOnTheServer)
{
    putOnServer(QStringLiteral("in/a.tlx"));
    putOnServer(QStringLiteral("in/B.TLX"));
    putOnServer(QStringLiteral("in/keep.dat"));
    putOnServer(QStringLiteral("in/sub/c.tlx"));
    startServer();

    EXPECT_TRUE(runPass()) << "the pass goes on to the common tail";

    EXPECT_FALSE(onServer(QStringLiteral("in/a.tlx")));
    EXPECT_FALSE(onServer(QStringLiteral("in/B.TLX")));
    EXPECT_TRUE(onServer(QStringLiteral("in/keep.dat"))) << "does not match the pattern";
    EXPECT_TRUE(onServer(QStringLiteral("in/sub/c.tlx"))) << "lies in a folder below";
    EXPECT_TRUE(inBackup(QStringLiteral("a.tlx")));
    EXPECT_TRUE(inBackup(QStringLiteral("B.TLX")));
    EXPECT_EQ(context.settings.filesProcessed, 2);
    EXPECT_TRUE(tempFiles().isEmpty()) << tempFiles().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(flags.anyProcessed);
    EXPECT_FALSE(flags.quickRepoll);
    EXPECT_TRUE(logText().contains(QStringLiteral("a.tlx")));

    EXPECT_TRUE(view.statusHistory.contains(QStringLiteral("Connecting to 127.0.0.1")));
    EXPECT_TRUE(view.statusHistory.contains(QStringLiteral("Checking connection...")));
    EXPECT_TRUE(view.statusHistory.contains(QStringLiteral("Connected to 127.0.0.1")));
    EXPECT_TRUE(view.statusHistory.contains(QStringLiteral("Process ") + context.settings.tempDir +
                                            QStringLiteral("a.tlx...")));
    EXPECT_TRUE(view.statusFileHistory.contains(QStringLiteral("getting a.tlx")));
    EXPECT_TRUE(view.statusFileHistory.contains(QStringLiteral("getting B.TLX")));
}

// Without "-PERSISTENT" each download is followed by QUIT, and a new login with the folder
// walk comes before the delete of that file on the server.
TEST_P(FtpPassServersTest, WithoutPersistentEachDownloadEndsTheSession)
{
    putOnServer(QStringLiteral("in/a.tlx"));
    putOnServer(QStringLiteral("in/b.tlx"));
    startServer();
    ASSERT_TRUE(runPass());
    const QString u = user();
    const QStringList expected{u,      "CWD in", "RETR a.tlx", "QUIT",
                               u,      "CWD in", "DELE a.tlx", "RETR b.tlx",
                               "QUIT", u,        "CWD in",     "DELE b.tlx"};
    QStringList seen = server->commands(SessionVerbs);
    EXPECT_EQ(seen, expected);
}

TEST_P(FtpPassServersTest, PersistentKeepsOneSessionForThePassAndTheNext)
{
    context.settings.persistent = true;
    putOnServer(QStringLiteral("in/a.tlx"));
    putOnServer(QStringLiteral("in/b.tlx"));
    startServer();
    ASSERT_TRUE(runPass());
    putOnServer(QStringLiteral("in/c.tlx"));
    ASSERT_TRUE(runPass());
    const QStringList expected{user(),       "CWD in",     "RETR a.tlx", "DELE a.tlx",
                               "RETR b.tlx", "DELE b.tlx", "RETR c.tlx", "DELE c.tlx"};
    EXPECT_EQ(server->commands(SessionVerbs), expected);
    // Tested only when its last reply is older than a second: never in a fast drain.
    EXPECT_EQ(server->commands({QStringLiteral("NOOP")}).size(), 0);
}

TEST_P(FtpPassServersTest, AFastDrainSendsNoNoopAndOneTypeAndAQuietSessionIsTestedOnce)
{
    context.settings.persistent = true;
    context.settings.checkEnabled = false;
    for (const char* name : {"in/a.tlx", "in/b.tlx", "in/c.tlx"})
        putOnServer(QString::fromLatin1(name));
    startServer();
    ASSERT_TRUE(runPass());
    const QStringList perFile{QStringLiteral("NOOP"), QStringLiteral("TYPE"), QStringLiteral("RETR"),
                              QStringLiteral("DELE")};
    // What the login left in force is not relied on: the first job's type is sent once.
    const QStringList first = server->commands(perFile);
    const qsizetype retr = first.indexOf(QStringLiteral("RETR a.tlx"));
    ASSERT_GT(retr, 0) << first.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(first.at(retr - 1), QStringLiteral("TYPE A"));
    EXPECT_EQ(first.mid(retr), QStringList({"RETR a.tlx", "DELE a.tlx", "RETR b.tlx", "DELE b.tlx",
                                            "RETR c.tlx", "DELE c.tlx"}));
    EXPECT_FALSE(first.contains(QStringLiteral("NOOP")));

    // Quiet for longer than a second: the next pass asks first; the type is still in force.
    QThread::msleep(FtpClient::FreshReply.count() + 100);
    putOnServer(QStringLiteral("in/d.tlx"));
    ASSERT_TRUE(runPass());
    EXPECT_EQ(server->commands(perFile).mid(first.size()), QStringList({"NOOP", "RETR d.tlx", "DELE d.tlx"}));
}

TEST_P(FtpPassServersTest, FolderPathIsWalkedStepByStepFromTheLoginFolder)
{
    context.settings.persistent = true;
    context.settings.inputDir = QStringLiteral("/spool/./in/../out/");
    QDir().mkpath(work.file(QStringLiteral("server/spool/in")));
    putOnServer(QStringLiteral("spool/out/x.tlx"));
    startServer();
    ASSERT_TRUE(runPass());
    const QStringList expected{user(), "CWD spool", "CWD in", "CDUP", "CWD out", "RETR x.tlx", "DELE x.tlx"};
    EXPECT_EQ(server->commands(SessionVerbs), expected);
    EXPECT_FALSE(onServer(QStringLiteral("spool/out/x.tlx")));
}

INSTANTIATE_TEST_SUITE_P(Servers, FtpPassServersTest,
                         ::testing::Values(FtpTestServer::Kind::Pyftpdlib, FtpTestServer::Kind::Vsftpd),
                         [](const auto& info) {
                             return info.param == FtpTestServer::Kind::Vsftpd ? "vsftpd" : "pyftpdlib";
                         });

using FtpPassTest = FtpPassFixture;

TEST_F(FtpPassTest, EmptyFolderGivesAnEmptyPass)
{
    startServer();
    EXPECT_TRUE(runPass());
    EXPECT_FALSE(flags.anyProcessed);
    EXPECT_TRUE(context.poll.connected) << "the session stays for the next pass";
    EXPECT_TRUE(server->commands({QStringLiteral("RETR"), QStringLiteral("DELE")}).isEmpty());
}

// Every file of a long listing is handled exactly once, whether the session is kept or not.
TEST_F(FtpPassTest, ManyFilesAllArriveOnce)
{
    for (const bool persistent : {true, false}) {
        context.settings.persistent = persistent;
        context.settings.filesProcessed = 0;
        for (int i = 0; i < 40; ++i)
            putOnServer(QStringLiteral("in/job%1.tlx").arg(i, 3, 10, QLatin1Char('0')),
                        QByteArray::number(i));
        if (!server)
            startServer();
        ASSERT_TRUE(runPass());
        EXPECT_EQ(context.settings.filesProcessed, 40) << "persistent " << persistent;
        EXPECT_TRUE(QDir(work.file(QStringLiteral("server/in"))).isEmpty());
        for (int i = 0; i < 40; ++i)
            EXPECT_EQ(work.read(QStringLiteral("backup/job%1.tlx").arg(i, 3, 10, QLatin1Char('0'))),
                      QByteArray::number(i));
    }
}

struct TransferCase {
    const char* what;
    const char* execCommand;
    const char* name;
    bool modeGiven;
    bool ascii;
    bool engineJob;
    const char* expectedType;
};

class FtpTransferTest : public FtpPassFixture, public ::testing::WithParamInterface<TransferCase> {};

// The type of each download: text when the name says the file must come as text (every file
// when all go to the engine, ".TLX" and ".TXT" in "AUTO"), else the command line's
// "-ASCII"/"-BINARY", else binary.
TEST_P(FtpTransferTest, TypeFollowsTheNameThenTheCommandLine)
{
    const TransferCase& c = GetParam();
    context.settings.execCommand = QString::fromLatin1(c.execCommand);
    context.settings.filePattern = QStringLiteral("*");
    context.settings.transferModeGiven = c.modeGiven;
    context.settings.asciiTransfer = c.ascii;
    const QString name = QString::fromLatin1(c.name);
    putOnServer(QStringLiteral("in/") + name, "one\ntwo\n");
    startServer();
    ASSERT_TRUE(runPass());

    // The type in force for the download is the last one sent before RETR.
    const QStringList sent = server->commands({QStringLiteral("TYPE"), QStringLiteral("RETR")});
    const qsizetype retr = sent.indexOf(QStringLiteral("RETR ") + name);
    ASSERT_GT(retr, 0) << sent.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(sent.at(retr - 1), QString::fromLatin1(c.expectedType)) << c.what;
    EXPECT_FALSE(onServer(QStringLiteral("in/") + name));
    EXPECT_EQ(inBackup(name), c.engineJob);
}

INSTANTIATE_TEST_SUITE_P(
    Types, FtpTransferTest,
    ::testing::Values(
        TransferCase{"every file to the engine: text", "", "job.dat", false, true, true, "TYPE A"},
        TransferCase{"spool job beats -BINARY", "AUTO", "job.TLX", true, false, true, "TYPE A"},
        TransferCase{"program, no option: binary", "/bin/true", "job.txt", false, true, false, "TYPE I"},
        TransferCase{"program, -ASCII", "/bin/true", "job.dat", true, true, false, "TYPE A"},
        TransferCase{"program, -BINARY", "/bin/true", "job.dat", true, false, false, "TYPE I"}),
    [](const auto& info) { return TestName(info.param.what); });

TEST_F(FtpPassTest, AsciiDownloadArrivesWithTheServersTextLineEnds)
{
    context.settings.transferModeGiven = true;
    context.settings.asciiTransfer = true;
    putOnServer(QStringLiteral("in/job.tlx"), "one\ntwo\n");
    startServer();
    ASSERT_TRUE(runPass());
    // The backup copy is the fetched file as the pipeline got it.
    EXPECT_EQ(work.read(QStringLiteral("backup/job.tlx")), QByteArray("one\r\ntwo\r\n"));
}

TEST_F(FtpPassTest, ZipResultAsksForAQuickRepoll)
{
    context.settings.filePattern = QStringLiteral("*.zip");
    // An archive that holds one small file, inner.dat.
    putOnServer(QStringLiteral("in/pack.zip"),
                QByteArray::fromBase64(
                    "UEsDBBQAAAAAAAFVkl0fCOpGAgAAAAIAAAAJAAAAaW5uZXIuZGF0eApQSwECFAMUAAAAAAABVZJdHwjqRgIA"
                    "AAACAAAACQAAAAAAAAAAAAAAgAEAAAAAaW5uZXIuZGF0UEsFBgAAAAABAAEANwAAACkAAAAAAA=="));
    startServer();
    ASSERT_TRUE(runPass());
    EXPECT_TRUE(flags.quickRepoll);
    EXPECT_FALSE(onServer(QStringLiteral("in/pack.zip")));
}

// The restart test after each file: a copy that has made progress and stands on a multiple
// of restartAfter hands over; the next file stays on the server for the new copy.
TEST_F(FtpPassTest, RestartAfterTheCountEndsThePassAndLeavesTheRest)
{
    context.settings.persistent = true;
    context.settings.restartAfter = 1;
    putOnServer(QStringLiteral("in/a.tlx"));
    putOnServer(QStringLiteral("in/b.tlx"));
    startServer();
    EXPECT_FALSE(runPass()) << "the pass ends at once";
    EXPECT_EQ(launcher.starts.size(), 1);
    EXPECT_FALSE(onServer(QStringLiteral("in/a.tlx")));
    EXPECT_TRUE(onServer(QStringLiteral("in/b.tlx")));
    EXPECT_EQ(server->commands().last(), QStringLiteral("QUIT")) << "the open session was ended first";
    EXPECT_FALSE(context.poll.connected);
}

// A new copy that cannot be started leaves this copy in charge: it goes on with the files
// and the pass ends in the common tail, so Timer1 runs again. One attempt per count.
TEST_F(FtpPassTest, RestartThatCannotStartACopyLetsThisCopyGoOn)
{
    context.settings.restartAfter = 2;
    launcher.result = false;
    putOnServer(QStringLiteral("in/a.tlx"));
    putOnServer(QStringLiteral("in/b.tlx"));
    // Listed after the files, never sent: the count stays on 2 for one more name.
    startServer({QStringLiteral("--extra-name"), QStringLiteral("ghost.tlx")});
    EXPECT_TRUE(runPass()) << "the pass goes on to the common tail";
    EXPECT_EQ(launcher.starts.size(), 1);
    EXPECT_FALSE(context.lifetime.endRequested());
    EXPECT_EQ(context.settings.filesProcessed, 2);
    EXPECT_FALSE(onServer(QStringLiteral("in/a.tlx")));
    EXPECT_FALSE(onServer(QStringLiteral("in/b.tlx")));
}

TEST_F(FtpPassTest, NoRestartWithoutProgress)
{
    context.settings.restartAfter = 5;
    context.settings.filesProcessed = 5; // came with "-START=5"
    context.settings.startCount = 5;
    putOnServer(QStringLiteral("in/gone.tlx"));
    startServer({QStringLiteral("--extra-name"), QStringLiteral("ghost.tlx")});
    runPass();
    EXPECT_EQ(context.settings.filesProcessed, 6) << "gone.tlx was handled";
    EXPECT_TRUE(launcher.starts.isEmpty()) << "the count stood on a multiple only before any progress";
}

// A close ends the walk after the name in hand also where no file came down: a listing of names
// that the server will not send was once walked to its end, one download after another.
TEST_F(FtpPassTest, CloseEndsAWalkOfNamesThatDoNotComeDown)
{
    QStringList ghosts;
    for (int i = 0; i < 40; ++i)
        ghosts << QStringLiteral("--extra-name")
               << QStringLiteral("ghost%1.tlx").arg(i, 2, 10, QLatin1Char('0'));
    startServer(ghosts);
    QTimer::singleShot(0, [this] { context.poll.closing = true; });
    runPass();
    EXPECT_LE(server->commands({QStringLiteral("RETR")}).size(), 1)
        << server->commands().join(u' ').toStdString();
    EXPECT_TRUE(tempFiles().isEmpty());
}

// A close during a file takes effect after that file, which is deleted on the server first.
TEST_F(FtpPassTest, CloseDuringAFileLeavesTheWalkAfterItsDelete)
{
    putOnServer(QStringLiteral("in/a.tlx"));
    putOnServer(QStringLiteral("in/b.tlx"));
    startServer();
    QTimer::singleShot(0, [this] { context.poll.closing = true; });
    ASSERT_TRUE(runPass());
    EXPECT_FALSE(onServer(QStringLiteral("in/a.tlx")));
    EXPECT_TRUE(inBackup(QStringLiteral("a.tlx")));
    EXPECT_TRUE(onServer(QStringLiteral("in/b.tlx")));
    EXPECT_EQ(context.settings.filesProcessed, 1);
}

TEST_F(FtpPassTest, PasswordIsNeitherLoggedNorShownNorTraced)
{
    const QString secret = QStringLiteral("pw-never-shown-42");
    putOnServer(QStringLiteral("in/a.tlx"));
    startServer();
    context.settings.ftpPassword = secret; // refused by the server
    TraceCapture trace;
    runPass();
    context.settings.ftpPassword = server->password();
    runPass();
    EXPECT_FALSE(onServer(QStringLiteral("in/a.tlx")));
    EXPECT_FALSE(trace.lines.isEmpty()) << "the trace was on";
    for (const QString& s :
         view.statusHistory + view.statusFileHistory + messages.texts + trace.lines + QStringList{logText()})
        EXPECT_FALSE(s.contains(secret)) << s.toStdString();
    EXPECT_FALSE(trace.lines.join(QLatin1Char('\n')).contains(server->password()));
}

} // namespace
