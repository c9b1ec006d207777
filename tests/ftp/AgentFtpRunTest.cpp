// The real agent program in FTP mode, started as an operator would, against a real server.
#include "AgentEnvironment.h"
#include "FtpTestServer.h"
#include "ProcessMemory.h"
#include "QtPrinters.h"
#include "TempFolder.h"
#include "TestName.h"
#include "token/ConnectionToken.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

class AgentFtpRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* sub : {"server/in", "temp", "backup", "logs"})
            QDir().mkpath(work.file(QString::fromLatin1(sub)));
        work.write(QStringLiteral("server/in/a.tlx"), "job a\n");
        work.write(QStringLiteral("server/in/b.tlx"), "job b\n");
        work.write(QStringLiteral("server/in/keep.dat"), "stays\n");
        server = std::make_unique<FtpTestServer>(work.file(QStringLiteral("server")));
        ASSERT_TRUE(server->start()) << server->error().toStdString();
    }

    // Starts the agent with the given words plus the folders of this test, waits until the
    // server's matching files are gone (or a generous deadline passes), then closes it the
    // way the system does, with SIGTERM. Returns the exit code (-1 when it did not end).
    int runAgent(const QStringList& words, const QProcessEnvironment& extra = {}, int deadlineMs = 60000)
    {
        QProcess agent;
        QProcessEnvironment env =
            agentEnvironment(work.file(QStringLiteral("engine-calls.txt")), Display::Kept);
        for (const QString& key : extra.keys())
            env.insert(key, extra.value(key));
        agent.setProcessEnvironment(env);
        agent.setProcessChannelMode(QProcess::MergedChannels);
        agent.setStandardOutputFile(work.file(QStringLiteral("agent-output.txt")));
        agent.start(
            QStringLiteral(PELLAX_BIN_DIR "/pellax"),
            words + QStringList{QStringLiteral("-DIR=/in"), QStringLiteral("-PREFIX=*.TLX"),
                                QStringLiteral("-DLL=" PELLAX_BIN_DIR "/libscripted.so"),
                                QStringLiteral("-TEMP=") + work.file(QStringLiteral("temp")),
                                QStringLiteral("-BACKUP=") + work.file(QStringLiteral("backup")),
                                QStringLiteral("-LOGFILE=") + work.file(QStringLiteral("logs/agent.log"))});
        if (!agent.waitForStarted(10000))
            return -1;
        // Waits for the agent's work on the server (a process of its own, not a timer of ours).
        const QDeadlineTimer deadline(deadlineMs);
        while (!deadline.hasExpired() && agent.state() == QProcess::Running &&
               (work.exists(QStringLiteral("server/in/a.tlx")) ||
                work.exists(QStringLiteral("server/in/b.tlx"))))
            agent.waitForFinished(50);
        agent.terminate();
        if (!agent.waitForFinished(30000)) {
            agent.kill();
            agent.waitForFinished(5000);
            return -1;
        }
        return agent.exitStatus() == QProcess::NormalExit ? agent.exitCode() : -1;
    }

    void expectFilesHandled()
    {
        EXPECT_FALSE(work.exists(QStringLiteral("server/in/a.tlx")));
        EXPECT_FALSE(work.exists(QStringLiteral("server/in/b.tlx")));
        EXPECT_TRUE(work.exists(QStringLiteral("server/in/keep.dat")));
        // Spool jobs come down as text: the server's line ends arrive as CR LF.
        EXPECT_EQ(work.read(QStringLiteral("backup/a.tlx")), QByteArray("job a\r\n"));
        EXPECT_EQ(work.read(QStringLiteral("backup/b.tlx")), QByteArray("job b\r\n"));
        EXPECT_TRUE(
            QDir(work.file(QStringLiteral("temp"))).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
    }
    QString logText() const { return QString::fromLocal8Bit(work.read(QStringLiteral("logs/agent.log"))); }
    QString output() const { return QString::fromLocal8Bit(work.read(QStringLiteral("agent-output.txt"))); }

    TestFolder work;
    std::unique_ptr<FtpTestServer> server;
};

TEST_F(AgentFtpRunTest, FetchesHandlesAndDeletesWithTheCommandLineLogin)
{
    const QString host = QStringLiteral("-FTP=127.0.0.1:%1").arg(server->port());
    const int code = runAgent({host, QStringLiteral("-USER=agent"), QStringLiteral("-PASS=secret")});
    EXPECT_EQ(code, 0) << output().toStdString();
    expectFilesHandled();
    EXPECT_TRUE(logText().contains(QStringLiteral("a.tlx"))) << logText().toStdString();
    EXPECT_FALSE(logText().contains(QStringLiteral("secret"))) << "the password is never logged";
    EXPECT_FALSE(output().contains(QStringLiteral("secret")));
}

TEST_F(AgentFtpRunTest, TokenCarriesHostUserAndPassword)
{
    const QString key = QStringLiteral("0123456789abcdef");
    const QString token = token::EncryptConnectionText(
        token::BuildConnectionText(QStringLiteral("127.0.0.1:%1").arg(server->port()), FtpTestServer::User,
                                   FtpTestServer::Password),
        key);
    ASSERT_FALSE(token.isEmpty());
    QProcessEnvironment env;
    env.insert(QStringLiteral("PELLAX_TOKEN_KEY"), key);
    const int code = runAgent({QStringLiteral("-CONNECT=") + token}, env);
    EXPECT_EQ(code, 0) << output().toStdString();
    expectFilesHandled();
    EXPECT_TRUE(server->commands({QStringLiteral("USER")}).contains(QStringLiteral("USER agent")));
    EXPECT_FALSE(logText().contains(FtpTestServer::Password));
    EXPECT_FALSE(output().contains(FtpTestServer::Password));
}

TEST_F(AgentFtpRunTest, ALineBreakInTheUserNameNeverReachesTheServer)
{
    // Sent raw, the second line would be a command of its own: the server would delete a.tlx.
    const QString host = QStringLiteral("-FTP=127.0.0.1:%1").arg(server->port());
    runAgent({host, QStringLiteral("-USER=agent\r\nDELE a.tlx"), QStringLiteral("-PASS=secret")});
    EXPECT_TRUE(output().contains(QStringLiteral("Invalid parameter for -USER (agent\\r\\nDELE a.tlx)")))
        << output().toStdString();
    EXPECT_TRUE(work.exists(QStringLiteral("server/in/a.tlx")));
    EXPECT_EQ(server->commands({QStringLiteral("USER"), QStringLiteral("PASS"), QStringLiteral("DELE")}),
              QStringList());
}

} // namespace

namespace {

// Headless, a wrong password is said on standard error and in the session log within the
// first poll, with the server's reply, and not again on the retries of the series.
TEST_F(AgentFtpRunTest, WrongPasswordIsSaidOnceAtTheFirstPollWithTheServersReply)
{
    QProcess agent;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    agent.setProcessEnvironment(env);
    agent.setProcessChannelMode(QProcess::SeparateChannels);
    agent.start(QStringLiteral(PELLAX_BIN_DIR "/pellax"),
                {QStringLiteral("-FTP=127.0.0.1:%1").arg(server->port()), QStringLiteral("-USER=agent"),
                 QStringLiteral("-PASS=wrong-pw-77"), QStringLiteral("-DIR=/in"), QStringLiteral("-NOMODAL"),
                 QStringLiteral("-TEMP=") + work.file(QStringLiteral("temp")),
                 QStringLiteral("-LOGFILE=") + work.file(QStringLiteral("logs/agent.log"))});
    ASSERT_TRUE(agent.waitForStarted(10000));
    const QString said = QStringLiteral("FTP login refused by 127.0.0.1:%1: 530 ").arg(server->port());
    QString errors;
    const QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired() && !errors.contains(said)) {
        agent.waitForReadyRead(100);
        errors += QString::fromLocal8Bit(agent.readAllStandardError());
    }
    agent.terminate();
    agent.waitForFinished(30000);
    errors += QString::fromLocal8Bit(agent.readAllStandardError());
    EXPECT_EQ(errors.count(said), 1) << errors.toStdString();
    EXPECT_EQ(logText().count(said), 1) << logText().toStdString();
    EXPECT_FALSE(errors.contains(QStringLiteral("wrong-pw-77")));
    EXPECT_FALSE(logText().contains(QStringLiteral("wrong-pw-77")));
}

} // namespace

namespace {

// A server whose listing never ends (the names, or the machine listing of their facts)
// costs the agent a bounded amount of memory: it gives the listing up, says so, handles none
// of the names, and still ends at once when closed. The trace says why.
class AgentEndlessListingTest : public AgentFtpRunTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(AgentEndlessListingTest, IsGivenUpWithBoundedMemory)
{
    FtpTestServer endless(work.file(QStringLiteral("server")),
                          {QStringLiteral("--endless-listing"), QLatin1String(GetParam())});
    ASSERT_TRUE(endless.start()) << endless.error().toStdString();
    QProcess agent;
    QProcessEnvironment env = agentEnvironment(work.file(QStringLiteral("engine-calls.txt")), Display::Kept);
    agent.setProcessEnvironment(env);
    agent.setProcessChannelMode(QProcess::MergedChannels);
    agent.setStandardOutputFile(work.file(QStringLiteral("agent-output.txt")));
    agent.start(QStringLiteral(PELLAX_BIN_DIR "/pellax"),
                {QStringLiteral("-FTP=127.0.0.1:%1").arg(endless.port()), QStringLiteral("-USER=agent"),
                 QStringLiteral("-PASS=secret"), QStringLiteral("-DIR=/in"), QStringLiteral("-PREFIX=*.TLX"),
                 QStringLiteral("-DEBUG"), QStringLiteral("-DLL=" PELLAX_BIN_DIR "/libscripted.so"),
                 QStringLiteral("-TEMP=") + work.file(QStringLiteral("temp")),
                 QStringLiteral("-BACKUP=") + work.file(QStringLiteral("backup")),
                 QStringLiteral("-LOGFILE=") + work.file(QStringLiteral("logs/agent.log"))});
    ASSERT_TRUE(agent.waitForStarted(10000));
    const QString givenUp = QStringLiteral("listing goes on past");
    constexpr qint64 bound = qint64(1) << 30;
    qint64 peak = 0;
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired() && agent.state() == QProcess::Running && peak < bound &&
           output().count(givenUp) < 2) {
        peak = std::max(peak, residentBytes(agent.processId()));
        agent.waitForFinished(50);
    }
    agent.terminate();
    if (!agent.waitForFinished(30000)) {
        agent.kill();
        agent.waitForFinished(5000);
    }
    EXPECT_LT(peak, bound) << "resident memory while the server lists without end";
    EXPECT_GE(output().count(givenUp), 2) << "given up, and again at the next poll\n"
                                          << output().toStdString();
    EXPECT_EQ(agent.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(agent.exitCode(), 0) << output().toStdString();
    EXPECT_TRUE(work.exists(QStringLiteral("server/in/a.tlx")));
    EXPECT_TRUE(work.exists(QStringLiteral("server/in/b.tlx")));
    EXPECT_FALSE(work.read(QStringLiteral("engine-calls.txt")).contains(".tlx"))
        << "no job reached the engine";
    EXPECT_TRUE(
        QDir(work.file(QStringLiteral("temp"))).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Listings, AgentEndlessListingTest, ::testing::Values("NLST", "MLSD"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace

namespace {

struct SlowServerCase {
    const char* what;
    const char* slowData; // the server's "--slow-data" rule
    qsizetype jobBytes;
    bool cut;                           // the transfer is given up as a lost connection
    const char* option = "--slow-data"; // or "--slow-reply", for a reply on the control connection
};

class AgentSlowServerTest : public AgentFtpRunTest, public ::testing::WithParamInterface<SlowServerCase> {};

// A server that trickles a listing or a download, never long enough without a byte for the
// stall time-out, holds the agent's pass no longer than the transfer floor allows: the pass
// ends as after a lost connection, the next pass tries again, and each job is handled once.
// A slow link that keeps its pace is served to the end and loses nothing.
TEST_P(AgentSlowServerTest, TrickleIsCutShortAndASteadySlowLinkIsServed)
{
    const SlowServerCase& c = GetParam();
    QByteArray job;
    while (job.size() < c.jobBytes)
        job += "a line of the job, to be printed once\n";
    work.write(QStringLiteral("server/in/a.tlx"), job);
    work.write(QStringLiteral("server/in/b.tlx"), job);
    // Names the pattern leaves out: a trickled listing lasts longer than one window.
    for (int i = 0; i < 150; ++i)
        work.write(QStringLiteral("server/in/other-%1.dat").arg(i, 3, 10, QLatin1Char('0')), "x");
    server = std::make_unique<FtpTestServer>(work.file(QStringLiteral("server")),
                                             QStringList{QLatin1String(c.option), QLatin1String(c.slowData)});
    ASSERT_TRUE(server->start()) << server->error().toStdString();

    const int code =
        runAgent({QStringLiteral("-FTP=127.0.0.1:%1").arg(server->port()), QStringLiteral("-USER=agent"),
                  QStringLiteral("-PASS=secret"), QStringLiteral("-DEBUG")},
                 {}, 240000);
    EXPECT_EQ(code, 0) << output().toStdString();
    EXPECT_FALSE(work.exists(QStringLiteral("server/in/a.tlx")));
    EXPECT_FALSE(work.exists(QStringLiteral("server/in/b.tlx")));
    QByteArray sent = job;
    sent.replace("\n", "\r\n");
    EXPECT_TRUE(work.read(QStringLiteral("backup/a.tlx")) == sent) << "the whole job";
    EXPECT_TRUE(work.read(QStringLiteral("backup/b.tlx")) == sent) << "the whole job";
    const QByteArray calls = work.read(QStringLiteral("engine-calls.txt"));
    EXPECT_EQ(calls.count("a.tlx"), 1) << calls.toStdString();
    EXPECT_EQ(calls.count("b.tlx"), 1) << calls.toStdString();
    EXPECT_EQ(logText().count(QStringLiteral("FTP lost connection")), c.cut ? 1 : 0)
        << logText().toStdString();
    EXPECT_EQ(output().contains(QStringLiteral("under 1024 bytes a second")), c.cut)
        << output().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Servers, AgentSlowServerTest,
    ::testing::Values(SlowServerCase{"trickling name listing", "NLST:20:1", 100, true},
                      SlowServerCase{"trickling machine listing", "MLSD:20:1", 100, true},
                      SlowServerCase{"trickling download", "RETR:20:1", 4096, true},
                      SlowServerCase{"trickling reply", "FEAT:20:1", 100, true, "--slow-reply"},
                      SlowServerCase{"slow steady download", "RETR:3072:1", 230 * 1024, false}),
    [](const auto& info) { return TestName(info.param.what); });

} // namespace
