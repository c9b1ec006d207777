// One agent per input in FTP mode, with the real program twice against one real server: the
// second agent on the same server folder and pattern waits and takes over once the first dies.
#include "AgentEnvironment.h"
#include "FtpTestServer.h"
#include "TempFolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr int WaitMs = 60000; // a guard against a hang, not a measure

class TwoFtpAgents : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* sub : {"server/in", "temp", "backup", "logs"})
            QDir().mkpath(work.file(QString::fromLatin1(sub)));
        server = std::make_unique<FtpTestServer>(work.file(QStringLiteral("server")));
        ASSERT_TRUE(server->start()) << server->error().toStdString();
    }
    void TearDown() override
    {
        for (QProcess* agent : {&first, &second}) {
            if (agent->state() != QProcess::NotRunning) {
                agent->kill();
                agent->waitForFinished();
            }
        }
    }

    void start(QProcess& agent, const QString& output)
    {
        QProcessEnvironment env =
            agentEnvironment(work.file(QStringLiteral("engine-calls.txt")), Display::Kept);
        agent.setProcessEnvironment(env);
        agent.setProcessChannelMode(QProcess::MergedChannels);
        agent.setStandardOutputFile(work.file(output));
        agent.start(QStringLiteral(PELLAX_BIN_DIR "/pellax"),
                    {QStringLiteral("-FTP=127.0.0.1:%1").arg(server->port()), QStringLiteral("-USER=agent"),
                     QStringLiteral("-PASS=secret"), QStringLiteral("-DIR=/in"),
                     QStringLiteral("-PREFIX=*.TLX"), QStringLiteral("-INTERVAL=0.2"),
                     QStringLiteral("-DLL=" PELLAX_BIN_DIR "/libscripted.so"),
                     QStringLiteral("-TEMP=") + work.file(QStringLiteral("temp")),
                     QStringLiteral("-BACKUP=") + work.file(QStringLiteral("backup")),
                     QStringLiteral("-LOGFILE=") + work.file(QStringLiteral("logs/agent.log"))});
        ASSERT_TRUE(agent.waitForStarted(10000));
    }
    // Runs the processes' events until the condition holds or the guard passes.
    static bool waitFor(const std::function<bool()>& condition)
    {
        const QDeadlineTimer deadline(WaitMs);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QProcess().waitForFinished(20);
        }
        return true;
    }
    void putOnServer(const char* name)
    {
        work.write(QStringLiteral("server/in/") + QString::fromLatin1(name),
                   QByteArray("job ") + name + "\n");
    }
    bool goneFromServer(const char* name) const
    {
        return !work.exists(QStringLiteral("server/in/") + QString::fromLatin1(name));
    }
    // The number of engine calls for each job name.
    QMap<QString, int> printed() const
    {
        QMap<QString, int> calls;
        for (const QByteArray& line : work.read(QStringLiteral("engine-calls.txt")).split('\n'))
            if (line.startsWith("printFileStat ") && line.contains(" result="))
                ++calls[QString::fromLocal8Bit(line.mid(14, line.indexOf(" result=") - 14))
                            .section(QLatin1Char('/'), -1)];
        return calls;
    }

    TestFolder work;
    std::unique_ptr<FtpTestServer> server;
    QProcess first;
    QProcess second;
};

TEST_F(TwoFtpAgents, TheSecondWaitsAndTakesOverWhenTheFirstDies)
{
    const QString waiting =
        QStringLiteral("Another Pellax is polling 127.0.0.1:%1/in; waiting").arg(server->port());
    putOnServer("a.tlx");
    start(first, QStringLiteral("first.txt"));
    ASSERT_TRUE(waitFor([&] { return goneFromServer("a.tlx"); }));

    start(second, QStringLiteral("second.txt"));
    ASSERT_TRUE(waitFor([&] { return work.read(QStringLiteral("second.txt")).contains(waiting.toUtf8()); }))
        << work.read(QStringLiteral("second.txt")).toStdString();
    putOnServer("b.tlx");
    putOnServer("c.tlx");
    ASSERT_TRUE(waitFor([&] { return goneFromServer("b.tlx") && goneFromServer("c.tlx"); }));

    first.kill();
    first.waitForFinished();
    putOnServer("d.tlx");
    ASSERT_TRUE(waitFor([&] { return goneFromServer("d.tlx"); })) << "the second agent did not take over";
    second.terminate();
    ASSERT_TRUE(second.waitForFinished(WaitMs));
    EXPECT_EQ(second.exitCode(), 0);

    const QMap<QString, int> calls = printed();
    EXPECT_EQ(calls, (QMap<QString, int>{{"a.tlx", 1}, {"b.tlx", 1}, {"c.tlx", 1}, {"d.tlx", 1}}));
    const QString said = QString::fromUtf8(work.read(QStringLiteral("second.txt")));
    EXPECT_EQ(said.count(waiting), 1) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("Pellax takes over polling 127.0.0.1"))) << said.toStdString();
}

// A host that refuses every login is given up after the seventh attempt, 30 s apart as the
// program fixes them (so this test takes about three minutes): exit code 3, which a service
// manager tells from a requested close (0) and from an error in the words (2).
TEST_F(TwoFtpAgents, AHostGivenUpEndsWithExitCodeThree)
{
    server = std::make_unique<FtpTestServer>(
        work.file(QStringLiteral("server")),
        QStringList{QStringLiteral("--refuse-logins"), QStringLiteral("1-99")});
    ASSERT_TRUE(server->start()) << server->error().toStdString();
    start(first, QStringLiteral("first.txt"));
    ASSERT_TRUE(first.waitForFinished(9 * 30000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 3);
    EXPECT_TRUE(work.read(QStringLiteral("first.txt"))
                    .contains(QStringLiteral("Host 127.0.0.1:%1 unreachable.").arg(server->port()).toUtf8()))
        << work.read(QStringLiteral("first.txt")).toStdString();
}

} // namespace
