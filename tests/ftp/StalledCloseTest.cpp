// A close by the system while the server has stopped answering: the real agent cuts the FTP
// operation short, leaves the file on the server and ends with its close lines, long before
// the stall time-out would have given up.
#include "AgentEnvironment.h"
#include "FtpTestServer.h"
#include "QtPrinters.h"
#include "TempFolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <signal.h>

namespace {

// Far below the agent's 60-second stall time-out: an agent that waits for it fails the test.
constexpr qint64 EndWithinMs = 15000;

struct StallCase {
    const char* name;
    QStringList behaviours; // the server's
    bool stopServer;        // SIGSTOP before the agent connects
    QString waitForCommand; // the server has received it when the agent hangs in the next step
};

void PrintTo(const StallCase& c, std::ostream* out)
{
    *out << c.name;
}

bool waitFor(const std::function<bool()>& condition, int ms = 30000)
{
    const QDeadlineTimer deadline(ms);
    while (!condition() && !deadline.hasExpired())
        QThread::msleep(20);
    return condition();
}

class StalledClose : public ::testing::TestWithParam<StallCase> {
protected:
    void TearDown() override
    {
        if (server)
            server->resume();
    }
    QString trace() const { return QString::fromLocal8Bit(work.read(QStringLiteral("trace.txt"))); }
    QString logText() const { return QString::fromLocal8Bit(work.read(QStringLiteral("logs/agent.log"))); }

    // The server with a.tlx in its folder, then the agent on it, headless and with its trace.
    void start(const QByteArray& job, const QStringList& behaviours = {}, bool stopServer = false)
    {
        for (const char* sub : {"server/in", "temp", "backup", "logs"})
            QDir().mkpath(work.file(QString::fromLatin1(sub)));
        work.write(QStringLiteral("server/in/a.tlx"), job);
        server = std::make_unique<FtpTestServer>(work.file(QStringLiteral("server")), behaviours);
        ASSERT_TRUE(server->start()) << server->error().toStdString();
        if (stopServer)
            server->pause();

        QProcessEnvironment env =
            agentEnvironment(work.file(QStringLiteral("engine-calls.txt")), Display::Removed);
        agent.setProcessEnvironment(env);
        agent.setStandardOutputFile(QProcess::nullDevice());
        agent.setStandardErrorFile(work.file(QStringLiteral("trace.txt")));
        agent.start(QStringLiteral(PELLAX_BIN_DIR "/pellax"),
                    {QStringLiteral("-FTP=127.0.0.1:%1").arg(server->port()), QStringLiteral("-USER=agent"),
                     QStringLiteral("-PASS=secret"), QStringLiteral("-DIR=/in"),
                     QStringLiteral("-PREFIX=*.TLX"), QStringLiteral("-INTERVAL=0.5"),
                     QStringLiteral("-DEBUG"), QStringLiteral("-DLL=" PELLAX_BIN_DIR "/libscripted.so"),
                     QStringLiteral("-TEMP=") + work.file(QStringLiteral("temp")),
                     QStringLiteral("-BACKUP=") + work.file(QStringLiteral("backup")),
                     QStringLiteral("-LOGFILE=") + work.file(QStringLiteral("logs/agent.log"))});
        ASSERT_TRUE(agent.waitForStarted());
    }
    // Closes the agent as the system does; true when it ended, with its time in took.
    bool closeAndWait(qint64& took)
    {
        QElapsedTimer sinceClose;
        sinceClose.start();
        ::kill(pid_t(agent.processId()), SIGTERM);
        const bool ended = agent.waitForFinished(int(EndWithinMs));
        took = sinceClose.elapsed();
        if (!ended) {
            agent.kill();
            agent.waitForFinished();
        }
        return ended;
    }

    TestFolder work;
    std::unique_ptr<FtpTestServer> server;
    QProcess agent;
};

TEST_P(StalledClose, SystemCloseCutsTheOperationShortAndTheFileStays)
{
    const StallCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start("job a\n", c.behaviours, c.stopServer));

    // The agent is inside the operation that gets no answer.
    if (c.stopServer)
        ASSERT_TRUE(waitFor([&] { return trace().contains(QStringLiteral("Connecting to")); }))
            << trace().toStdString();
    else
        ASSERT_TRUE(waitFor([&] { return server->commands().contains(c.waitForCommand); }))
            << server->commands().join(QLatin1Char(' ')).toStdString();
    QThread::msleep(300);
    ASSERT_EQ(agent.state(), QProcess::Running);

    qint64 took = 0;
    const bool ended = closeAndWait(took);
    ASSERT_TRUE(ended) << "still running " << took << " ms after the close";
    EXPECT_EQ(agent.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(agent.exitCode(), 0);

    // The file was not handled: it stays on the server for the next start, as after a lost
    // connection, and nothing of it is left here.
    EXPECT_TRUE(work.exists(QStringLiteral("server/in/a.tlx")));
    EXPECT_FALSE(work.exists(QStringLiteral("backup/a.tlx")));
    EXPECT_TRUE(
        QDir(work.file(QStringLiteral("temp"))).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_FALSE(work.read(QStringLiteral("engine-calls.txt")).contains("printFileStat"));
    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral(": Close is requested"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("FTP lost connection"))) << "the close cut it, not the server";
}

INSTANTIATE_TEST_SUITE_P(Servers, StalledClose,
                         ::testing::Values(StallCase{"NoReplyToTheDownload",
                                                     {QStringLiteral("--stall"), QStringLiteral("RETR")},
                                                     false,
                                                     QStringLiteral("RETR a.tlx")},
                                           StallCase{
                                               "DownloadMakesNoProgress",
                                               {QStringLiteral("--stall-data"), QStringLiteral("a.tlx")},
                                               false,
                                               QStringLiteral("RETR a.tlx")},
                                           StallCase{"NoReplyToTheListing",
                                                     {QStringLiteral("--stall"), QStringLiteral("NLST")},
                                                     false,
                                                     QStringLiteral("NLST")},
                                           StallCase{"StoppedServerAtLogin", {}, true, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A server that answers: the job being printed when the close comes is finished, copied and
// taken off the server before the agent ends, as without the close.
TEST_F(StalledClose, ACloseDuringAJobStillTakesItOffAnAnsweringServer)
{
    ASSERT_NO_FATAL_FAILURE(start("job a\n#sleep-ms: 1500\n#status: 0\n"));
    ASSERT_TRUE(waitFor([&] { return trace().contains(QStringLiteral("Start printfileStat")); }))
        << trace().toStdString();

    qint64 took = 0;
    ASSERT_TRUE(closeAndWait(took)) << "still running " << took << " ms after the close";
    EXPECT_EQ(agent.exitCode(), 0);
    EXPECT_FALSE(work.exists(QStringLiteral("server/in/a.tlx")));
    EXPECT_TRUE(work.exists(QStringLiteral("backup/a.tlx")));
    EXPECT_EQ(work.read(QStringLiteral("engine-calls.txt")).count("printFileStat"), 1);
    EXPECT_TRUE(logText().contains(QStringLiteral("Close is requested"))) << logText().toStdString();
}

} // namespace
