/*
 * Checks that a job's source file is removed only once the copy made of it has been flushed. The
 * first tests drive a group by hand: a job starts, its copy is noted in the group, the removal is
 * handed over to run after the flush, and a clock held by the test decides the age. The later ones
 * let the pipeline fill its own group through ProcessFile and then close that group themselves.
 * They compare the input and backup folders before and after the close, also when the flush fails
 * or another file takes the name.
 */
#include "PipelineFixture.h"

#include "pipeline/CommitGroup.h"
#include "platform/FileCopy.h"

#include <chrono>

using namespace std::chrono_literals;

// --- The group on its own: when it closes ------------------------------------------------------

struct GroupCase {
    const char* name;
    int jobs;                         // jobs that finished with a copy waiting
    std::chrono::milliseconds passed; // since the first of them started
    // Whether closeIfDue closes the group once the time has passed; if not, the explicit close at
    // the end of the test has to do it.
    bool closes;
};

class GroupCloses : public ::testing::TestWithParam<GroupCase> {};

TEST_P(GroupCloses, WhenFullOrOldAndNotBefore)
{
    const GroupCase c = GetParam();
    TestFolder folder;
    auto now = std::chrono::steady_clock::now();
    // The group asks this function for the time, and the function reads the local variable by
    // reference, so adding to that variable ages the group without any waiting.
    CommitGroup group([&now] { return now; });
    int removed = 0;
    for (int i = 0; i < c.jobs; ++i) {
        group.jobStarts();
        const QString source = folder.write(QStringLiteral("job%1").arg(i), "job");
        // Passing the group's copies is what makes the removal below wait: with no copy noted
        // there, afterFlush runs its action at once.
        ASSERT_TRUE(platform::copyFileReplacing(
            QFile::encodeName(source), QFile::encodeName(source + QStringLiteral(".copy")), &group.copies()));
        group.afterFlush([&removed] { ++removed; });
        // The last job gets no call here. In the Full row the group would otherwise close inside
        // the loop, and the check for zero removals below would fail.
        if (i + 1 < c.jobs)
            group.closeIfDue(); // not full yet and no time passed: stays open
    }
    EXPECT_EQ(removed, 0) << "a source went before the flush";
    now += c.passed;
    group.closeIfDue();
    EXPECT_EQ(removed, c.closes ? c.jobs : 0);
    EXPECT_EQ(group.open(), !c.closes);
    // An explicit close needs neither age nor number. In the rows that are closed already it must
    // not run the removals a second time, so the count stays at the number of jobs.
    group.close();
    EXPECT_EQ(removed, c.jobs);
}

// The rows sit on both sides of each limit: one job stays at 49 ms and closes at 50 ms, while 99
// jobs stay and MaxFiles jobs close with no time passed at all.
INSTANTIATE_TEST_SUITE_P(Rows, GroupCloses,
                         ::testing::Values(GroupCase{"OneYoung", 1, 49ms, false},
                                           GroupCase{"OneOld", 1, 50ms, true},
                                           GroupCase{"NinetyNineYoung", 99, 0ms, false},
                                           GroupCase{"Full", CommitGroup::MaxFiles, 0ms, true}),
                         [](const ::testing::TestParamInfo<GroupCase>& info) { return info.param.name; });

TEST(CommitGroup, WithoutACopyWaitingASourceGoesAtOnce)
{
    CommitGroup group;
    group.jobStarts();
    bool removed = false;
    group.afterFlush([&removed] { removed = true; });
    EXPECT_TRUE(removed);
    // A job that started but left no copy waiting does not keep the group open.
    EXPECT_FALSE(group.open());
}

// --- Through the pipeline: jobs, copies and their sources ---------------------------------------

class GroupCommitTest : public PipelineFixture {
protected:
    void SetUp() override
    {
        PipelineFixture::SetUp();
        // This call creates the pipeline and its engine, so it has to follow the base SetUp, which
        // fills in the folders and the engine library.
        pipeline().setGroupCommit(true);
    }
};

TEST_F(GroupCommitTest, SourcesStayUntilTheGroupIsOnTheDisk)
{
    const QStringList names = {"a.tlx", "b.tlx", "c.tlx"};
    for (const QString& name : names) {
        writeInput(name, "job " + name.toLatin1());
        pipeline().ProcessFile(SpoolPath(input(name)));
    }
    EXPECT_EQ(context.settings.filesProcessed, 3);
    // The jobs already count as processed although their sources are still there; all three wait
    // in the same group.
    EXPECT_EQ(pipeline().commits().jobs(), 3);
    for (const QString& name : names) {
        EXPECT_TRUE(inBackup(name)) << qPrintable(name);
        EXPECT_TRUE(QFile::exists(input(name))) << "deleted before the group's flush: " << qPrintable(name);
    }
    pipeline().commits().close();
    for (const QString& name : names)
        EXPECT_FALSE(QFile::exists(input(name))) << qPrintable(name);
}

TEST_F(GroupCommitTest, AFlushThatFailsKeepsTheSources)
{
    writeInput(QStringLiteral("a.tlx"), "job a");
    pipeline().ProcessFile(SpoolPath(input(QStringLiteral("a.tlx"))));
    ASSERT_TRUE(inBackup(QStringLiteral("a.tlx")));
    // The backup folder is taken away before its entries reach the disk.
    ASSERT_TRUE(QDir(folder.file(QStringLiteral("backup"))).removeRecursively());
    pipeline().commits().close();
    EXPECT_TRUE(QFile::exists(input(QStringLiteral("a.tlx"))));
    // The count in the message is that of the jobs held by the failed group, here the single
    // a.tlx.
    EXPECT_TRUE(anyLineMatches(logLines(), QStringLiteral("Copies could not be flushed to the disk \\(.+\\); "
                                                          "1 handled jobs stay and are handled again\\.$")))
        << qPrintable(logText());
}

TEST_F(GroupCommitTest, AFailedFlushHoldsOnlyItsOwnGroup)
{
    // The backup folder is away for one flush (a share that dropped out): that group's jobs stay
    // and come again, the groups after it go their way once the folder is back.
    writeInput(QStringLiteral("a.tlx"), "job a");
    pipeline().ProcessFile(SpoolPath(input(QStringLiteral("a.tlx"))));
    ASSERT_TRUE(QDir(folder.file(QStringLiteral("backup"))).removeRecursively());
    pipeline().commits().close();
    ASSERT_TRUE(QFile::exists(input(QStringLiteral("a.tlx"))));

    // The folder comes back empty, so a.tlx has to be copied again along with b.tlx.
    ASSERT_TRUE(QDir().mkpath(folder.file(QStringLiteral("backup"))));
    for (const QString& name : {QStringLiteral("a.tlx"), QStringLiteral("b.tlx")}) {
        writeInput(name, "job " + name.toLatin1());
        pipeline().ProcessFile(SpoolPath(input(name)));
    }
    pipeline().commits().close();
    EXPECT_FALSE(QFile::exists(input(QStringLiteral("a.tlx"))));
    EXPECT_FALSE(QFile::exists(input(QStringLiteral("b.tlx"))));
    EXPECT_TRUE(inBackup(QStringLiteral("b.tlx")));
    // One line for two closes: the first close failed, the second added no failure of its own.
    EXPECT_EQ(logLines().filter(QStringLiteral("Copies could not be flushed")).size(), 1)
        << qPrintable(logText());
}

TEST_F(GroupCommitTest, ANewJobUnderTheNameBeforeTheFlushStays)
{
    writeInput(QStringLiteral("a.tlx"), "first job");
    pipeline().ProcessFile(SpoolPath(input(QStringLiteral("a.tlx"))));
    // The next job arrives under the same name, written aside and renamed in.
    folder.write(QStringLiteral("a.tlx.part"), "second job");
    // The plain rename replaces a file that exists, which QFile::rename refuses to do. Afterwards
    // the name leads to a different file from the one that was copied.
    ASSERT_TRUE(::rename(QFile::encodeName(folder.file(QStringLiteral("a.tlx.part"))).constData(),
                         QFile::encodeName(input(QStringLiteral("a.tlx"))).constData()) == 0);
    // The removal still waiting belongs to the first job, so the close must leave the file that
    // now has its name.
    pipeline().commits().close();
    EXPECT_EQ(folder.read(QStringLiteral("in/a.tlx")), QByteArray("second job"));
    EXPECT_EQ(folder.read(QStringLiteral("backup/a.tlx")), QByteArray("first job"));
}
