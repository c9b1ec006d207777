// The next file of the listing fetched while the job before it is with the engine, with the
// deletes in groups as the polling cycle has them.
#include "FtpPassFixture.h"

using namespace std::chrono_literals;

namespace {

class FtpAheadTest : public FtpPassFixture {
protected:
    void SetUp() override
    {
        FtpPassFixture::SetUp();
        context.settings.persistent = true;
    }
    // A job that keeps the engine busy for a while.
    static QByteArray slowJob(int milliseconds)
    {
        return QByteArray("#sleep-ms: ") + QByteArray::number(milliseconds) + "\nslow job\n";
    }
    // What the server had been asked when the engine was halfway through the first job.
    void recordCommandsDuringTheFirstJob(int afterMilliseconds)
    {
        QTimer::singleShot(afterMilliseconds, [this] { duringFirstJob = server->commands(); });
    }
    void buildWithGroups()
    {
        build();
        pipeline->setGroupCommit(true);
        pass->setSettleTimeForTest(50ms);
    }
    QStringList duringFirstJob;
};

// The second file comes down while the first one is printed; each is printed once from a
// single download, and the work folder is empty afterwards.
TEST_F(FtpAheadTest, NextFileIsFetchedWhileTheEngineHasTheJob)
{
    putOnServer(QStringLiteral("in/a.tlx"), slowJob(600));
    putOnServer(QStringLiteral("in/b.tlx"), "job b\n");
    putOnServer(QStringLiteral("in/c.tlx"), "job c\n");
    startServer();
    buildWithGroups();
    ASSERT_TRUE(runPass());
    EXPECT_EQ(context.settings.filesProcessed, 3);
    for (const char* name : {"a.tlx", "b.tlx", "c.tlx"}) {
        EXPECT_FALSE(onServer(QStringLiteral("in/") + QLatin1String(name))) << name;
        EXPECT_EQ(engineCalls(QLatin1String(name)), 1) << name;
    }
    EXPECT_EQ(work.read(QStringLiteral("backup/b.tlx")), QByteArray("job b\r\n"));
    EXPECT_EQ(server->commands({QStringLiteral("RETR")}),
              QStringList({"RETR a.tlx", "RETR b.tlx", "RETR c.tlx"}))
        << "one download each";
    EXPECT_TRUE(tempFiles().isEmpty()) << tempFiles().join(QLatin1Char(' ')).toStdString();
}

TEST_F(FtpAheadTest, DownloadAheadOverlapsTheEngineCall)
{
    putOnServer(QStringLiteral("in/a.tlx"), slowJob(1500));
    putOnServer(QStringLiteral("in/b.tlx"), "job b\n");
    startServer();
    buildWithGroups();
    // The engine has the first job from about the settle time on, for a second and a half.
    recordCommandsDuringTheFirstJob(900);
    ASSERT_TRUE(runPass());
    ASSERT_FALSE(duringFirstJob.isEmpty());
    EXPECT_TRUE(duringFirstJob.contains(QStringLiteral("RETR b.tlx")))
        << duringFirstJob.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(duringFirstJob.contains(QStringLiteral("DELE b.tlx")))
        << "nothing deleted ahead of its turn";
    EXPECT_FALSE(duringFirstJob.contains(QStringLiteral("DELE a.tlx"))) << "not before its job is done";
    EXPECT_EQ(engineCalls(QStringLiteral("b.tlx")), 1);
}

// A close during a job: that job is finished and deleted, the file fetched ahead of its turn
// is not printed, stays on the server and leaves the work folder.
TEST_F(FtpAheadTest, CloseDuringAJobRemovesTheFileFetchedAhead)
{
    putOnServer(QStringLiteral("in/a.tlx"), slowJob(1000));
    putOnServer(QStringLiteral("in/b.tlx"), "job b\n");
    startServer();
    buildWithGroups();
    recordCommandsDuringTheFirstJob(600);
    QTimer::singleShot(700, [this] {
        context.poll.closing = true;
        ftp->stopWaitingAtClose();
    });
    runPass();
    ASSERT_TRUE(duringFirstJob.contains(QStringLiteral("RETR b.tlx"))) << "it was fetched ahead";
    EXPECT_FALSE(onServer(QStringLiteral("in/a.tlx"))) << "the job in hand is finished";
    EXPECT_EQ(engineCalls(QStringLiteral("a.tlx")), 1);
    EXPECT_TRUE(onServer(QStringLiteral("in/b.tlx")));
    EXPECT_EQ(engineCalls(QStringLiteral("b.tlx")), 0);
    EXPECT_FALSE(inBackup(QStringLiteral("b.tlx")));
    EXPECT_TRUE(server->commands({QStringLiteral("DELE")}) == QStringList{QStringLiteral("DELE a.tlx")});
    EXPECT_TRUE(tempFiles().isEmpty()) << tempFiles().join(QLatin1Char(' ')).toStdString();
}

// The job that makes the restart due fetches nothing ahead: the next file is the new copy's.
// Before that, the file fetched ahead is the one printed, without a second download.
TEST_F(FtpAheadTest, NothingIsFetchedAheadForTheCopyAfterARestart)
{
    context.settings.restartAfter = 2;
    putOnServer(QStringLiteral("in/a.tlx"), slowJob(200));
    putOnServer(QStringLiteral("in/b.tlx"), slowJob(200));
    putOnServer(QStringLiteral("in/c.tlx"), "job c\n");
    startServer();
    buildWithGroups();
    EXPECT_FALSE(runPass()) << "the restart ends the pass";
    EXPECT_EQ(launcher.starts.size(), 1);
    EXPECT_EQ(context.settings.filesProcessed, 2);
    EXPECT_EQ(server->commands({QStringLiteral("RETR")}), QStringList({"RETR a.tlx", "RETR b.tlx"}));
    EXPECT_TRUE(onServer(QStringLiteral("in/c.tlx")));
    EXPECT_TRUE(tempFiles().isEmpty()) << tempFiles().join(QLatin1Char(' ')).toStdString();
}

// A lost session while the file ahead comes down: the job in hand is printed, nothing is
// deleted without a session, and the file ahead is neither printed nor left behind.
TEST_F(FtpAheadTest, ServerGoneDuringTheDownloadAheadLeavesNothingBehind)
{
    putOnServer(QStringLiteral("in/a.tlx"), slowJob(300));
    putOnServer(QStringLiteral("in/b.tlx"), "job b\n");
    startServer({QStringLiteral("--exit-on"), QStringLiteral("RETR:2")});
    buildWithGroups();
    EXPECT_FALSE(runPass());
    EXPECT_EQ(engineCalls(QStringLiteral("a.tlx")), 1);
    EXPECT_EQ(engineCalls(QStringLiteral("b.tlx")), 0);
    EXPECT_TRUE(onServer(QStringLiteral("in/a.tlx"))) << "no session was left for its delete";
    EXPECT_TRUE(onServer(QStringLiteral("in/b.tlx")));
    EXPECT_FALSE(context.poll.connected);
    EXPECT_TRUE(tempFiles().isEmpty()) << tempFiles().join(QLatin1Char(' ')).toStdString();
}

// A download ahead that stalls until the session is given up costs the job in hand nothing:
// it is deleted on a new session and printed once, however often the stalled file comes
// again, and the stalled file stays on the server.
TEST_F(FtpAheadTest, StalledDownloadAheadLeavesTheJobInHandPrintedOnceAndDeleted)
{
    putOnServer(QStringLiteral("in/a.tlx"), slowJob(300));
    putOnServer(QStringLiteral("in/b.tlx"), "job b\n");
    putOnServer(QStringLiteral("in/c.tlx"), "job c\n");
    startServer({QStringLiteral("--stall-data"), QStringLiteral("b.tlx")});
    buildWithGroups();
    runPass();
    EXPECT_EQ(engineCalls(QStringLiteral("a.tlx")), 1);
    EXPECT_FALSE(onServer(QStringLiteral("in/a.tlx"))) << "deleted on a new session";
    EXPECT_TRUE(onServer(QStringLiteral("in/b.tlx")));
    runPass();
    runPass();
    EXPECT_EQ(engineCalls(QStringLiteral("a.tlx")), 1) << "never printed again";
    EXPECT_EQ(engineCalls(QStringLiteral("b.tlx")), 0);
    EXPECT_TRUE(onServer(QStringLiteral("in/b.tlx")));
    EXPECT_EQ(engineCalls(QStringLiteral("c.tlx")), 1);
    EXPECT_FALSE(onServer(QStringLiteral("in/c.tlx")));
    EXPECT_TRUE(tempFiles().isEmpty()) << tempFiles().join(QLatin1Char(' ')).toStdString();
}

} // namespace
