// The real agent against a server whose replies on the control connection are hostile: a
// multi-line reply broken off by a close, or one that never ends, in the clear and over TLS.
#include "AgentEnvironment.h"
#include "FtpTestServer.h"
#include "ProcessMemory.h"
#include "TempFolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

struct HostileReply {
    const char* name;
    const char* behaviour;
    const char* command;
    bool tls;
    const char* said; // in the session log once the agent gave the session up
    int times;        // how often, before it is closed
};

void PrintTo(const HostileReply& row, std::ostream* os)
{
    *os << row.name;
}

class AgentHostileReplyTest : public ::testing::TestWithParam<HostileReply> {
protected:
    void SetUp() override
    {
        for (const char* sub : {"server/in", "temp", "backup", "logs", "tls"})
            QDir().mkpath(work.file(QString::fromLatin1(sub)));
        work.write(QStringLiteral("server/in/a.tlx"), "job a\n");
        server = std::make_unique<FtpTestServer>(
            work.file(QStringLiteral("server")),
            QStringList{QString::fromLatin1(GetParam().behaviour), QString::fromLatin1(GetParam().command)});
        if (GetParam().tls) {
            ASSERT_EQ(
                QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral(FTP_TEST_CERTIFICATES_SCRIPT),
                                                              work.file(QStringLiteral("tls"))}),
                0);
            server->requireTls(work.file(QStringLiteral("tls/good.pem")),
                               work.file(QStringLiteral("tls/good.key")));
        }
        ASSERT_TRUE(server->start()) << server->error().toStdString();
    }
    QString logText() const { return QString::fromLocal8Bit(work.read(QStringLiteral("logs/agent.log"))); }
    QString output() const { return QString::fromLocal8Bit(work.read(QStringLiteral("agent-output.txt"))); }

    TestFolder work;
    std::unique_ptr<FtpTestServer> server;
};

// The agent gives the session up with the reason, keeps its memory bounded, handles nothing,
// and ends at once when closed: a reply read at the end of the stream once kept the agent's
// worker turning for ever (deaf to SIGTERM), and a reply without end grew it past a gigabyte.
TEST_P(AgentHostileReplyTest, IsGivenUpAndTheAgentStaysInHand)
{
    const HostileReply& row = GetParam();
    QStringList words{QStringLiteral("-USER=agent"),
                      QStringLiteral("-PASS=secret"),
                      QStringLiteral("-DIR=/in"),
                      QStringLiteral("-PREFIX=*.TLX"),
                      QStringLiteral("-DLL=" PELLAX_BIN_DIR "/libscripted.so"),
                      QStringLiteral("-TEMP=") + work.file(QStringLiteral("temp")),
                      QStringLiteral("-BACKUP=") + work.file(QStringLiteral("backup")),
                      QStringLiteral("-LOGFILE=") + work.file(QStringLiteral("logs/agent.log"))};
    if (row.tls)
        words << QStringLiteral("-FTP=localhost:%1").arg(server->port())
              << QStringLiteral("-CAFILE=") + work.file(QStringLiteral("tls/ca.pem"));
    else
        words << QStringLiteral("-FTP=127.0.0.1:%1").arg(server->port());
    QProcess agent;
    QProcessEnvironment env = agentEnvironment(work.file(QStringLiteral("engine-calls.txt")), Display::Kept);
    agent.setProcessEnvironment(env);
    agent.setProcessChannelMode(QProcess::MergedChannels);
    agent.setStandardOutputFile(work.file(QStringLiteral("agent-output.txt")));
    agent.start(QStringLiteral(PELLAX_BIN_DIR "/pellax"), words);
    ASSERT_TRUE(agent.waitForStarted(10000));

    const QString said = QString::fromLatin1(row.said);
    constexpr qint64 bound = qint64(256) << 20;
    qint64 peak = 0;
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired() && agent.state() == QProcess::Running && peak < bound &&
           logText().count(said) < row.times) {
        peak = std::max(peak, residentBytes(agent.processId()));
        agent.waitForFinished(50);
    }
    agent.terminate();
    if (!agent.waitForFinished(20000)) {
        agent.kill();
        agent.waitForFinished(5000);
        ADD_FAILURE() << "the agent did not end within 20 s of SIGTERM";
    }
    EXPECT_LT(peak, bound) << "resident memory while the server replies";
    EXPECT_GE(logText().count(said), row.times) << logText().toStdString() << output().toStdString();
    EXPECT_EQ(agent.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(agent.exitCode(), 0) << output().toStdString();
    EXPECT_TRUE(work.exists(QStringLiteral("server/in/a.tlx")));
    EXPECT_FALSE(work.read(QStringLiteral("engine-calls.txt")).contains(".tlx"))
        << "no job reached the engine";
    EXPECT_TRUE(
        QDir(work.file(QStringLiteral("temp"))).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
}

// A close inside the login's reply fails the login; one inside a later reply loses the
// session, and the next pass logs in again and loses it again.
INSTANTIATE_TEST_SUITE_P(
    Replies, AgentHostileReplyTest,
    ::testing::Values(HostileReply{"CutAtLogin", "--cut-reply", "PASS", false,
                                   "failed: the server closed the connection inside its reply", 1},
                      HostileReply{"EndlessAtLogin", "--endless-reply", "PASS", false,
                                   "failed: the server's reply goes on past 1 MB", 1},
                      HostileReply{"CutAtFacts", "--cut-reply", "FEAT", false, "FTP lost connection", 2},
                      HostileReply{"EndlessAtFacts", "--endless-reply", "FEAT", false, "FTP lost connection",
                                   2},
                      HostileReply{"CutAtLoginOverTls", "--cut-reply", "PASS", true,
                                   "failed: the server closed the connection inside its reply", 1},
                      HostileReply{"EndlessAtLoginOverTls", "--endless-reply", "PASS", true,
                                   "failed: the server's reply goes on past 1 MB", 1}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
