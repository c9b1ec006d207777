// A file written out of sight and named when whole, both ways: unnamed, and under a hidden side
// name where a file system has no unnamed files.
#include "platform/PendingFile.h"

#include "TempFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

// Lists everything below the root as sorted relative paths: "/t/x/a/b" under "/t/x" becomes "a/b".
// Hidden entries are included, as a side file left behind would otherwise go unnoticed, and
// sorting is needed because the iterator promises no order.
QStringList namesBelow(const QString& root)
{
    QStringList names;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(it.next().mid(root.size() + 1));
    names.sort();
    return names;
}

// The parameter picks the way the file is kept out of sight: true for an unnamed file, false for a
// hidden side name. Each test gets a fresh folder.
class PendingFileTest : public ::testing::TestWithParam<bool> {
protected:
    TestFolder folder;
};

TEST_P(PendingFileTest, NothingIsSeenUnderTheNameUntilTheFileIsWholeAndPlaced)
{
    platform::PendingFile file(GetParam());
    QStringList created;
    QString error;
    ASSERT_TRUE(file.begin(folder.path(), {QStringLiteral("a"), QStringLiteral("b")}, created, error))
        << qPrintable(error);
    EXPECT_EQ(created, QStringList({folder.file(QStringLiteral("a")), folder.file(QStringLiteral("a/b"))}));
    // The last number is the offset in the file: six bytes at 0, then six more at 6, which
    // together make "first second".
    ASSERT_TRUE(file.write("first ", 6, 0, error));
    ASSERT_TRUE(file.write("second", 6, 6, error));
    EXPECT_FALSE(folder.exists(QStringLiteral("a/b/job.tlx")));

    EXPECT_EQ(file.place(QStringLiteral("job.tlx"), 1000000000, error), platform::PendingFile::Placed::Done)
        << qPrintable(error);

    EXPECT_EQ(folder.read(QStringLiteral("a/b/job.tlx")), QByteArray("first second"));
    EXPECT_EQ(QFileInfo(folder.file(QStringLiteral("a/b/job.tlx"))).lastModified().toSecsSinceEpoch(),
              1000000000);
    // The full list also shows that no side name stays beside the placed file.
    EXPECT_EQ(namesBelow(folder.path()), QStringList({"a", "a/b", "a/b/job.tlx"}));
}

TEST_P(PendingFileTest, ANameThatIsTakenIsNeverReplacedAndNothingIsLeft)
{
    // The name is taken before the pending file begins, so placing must report NameTaken and keep
    // these bytes.
    folder.write(QStringLiteral("job.tlx"), "waiting");
    {
        platform::PendingFile file(GetParam());
        QStringList created;
        QString error;
        ASSERT_TRUE(file.begin(folder.path(), {}, created, error)) << qPrintable(error);
        ASSERT_TRUE(file.write("other", 5, 0, error));
        EXPECT_EQ(file.place(QStringLiteral("job.tlx"), std::nullopt, error),
                  platform::PendingFile::Placed::NameTaken);
    }
    EXPECT_EQ(folder.read(QStringLiteral("job.tlx")), QByteArray("waiting"));
    EXPECT_EQ(namesBelow(folder.path()), QStringList({"job.tlx"}));
}

TEST_P(PendingFileTest, AFileGivenUpLeavesNothing)
{
    {
        // The inner block ends the object's life without a call to place, so its destructor has to
        // clean up before the folder is listed.
        platform::PendingFile file(GetParam());
        QStringList created;
        QString error;
        ASSERT_TRUE(file.begin(folder.path(), {}, created, error));
        ASSERT_TRUE(file.write("half", 4, 0, error));
    }
    EXPECT_TRUE(namesBelow(folder.path()).isEmpty()) << qPrintable(namesBelow(folder.path()).join(' '));
}

// SIGXFSZ is ignored during the write because its default action would end the test process.
// Ignored, it lets the write fail with EFBIG, which file.write must turn into false and a message.
TEST_P(PendingFileTest, AFailedWriteIsAnError)
{
    platform::PendingFile file(GetParam());
    QStringList created;
    QString error;
    ASSERT_TRUE(file.begin(folder.path(), {}, created, error));
    // A file-size limit fails the write as a full disk would.
    const auto saved = std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit lowered = before;
    // Only the soft limit is lowered; a process may raise that again up to its hard limit without
    // special rights.
    lowered.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
    const QByteArray data(4000, 'x');
    // 4000 bytes against a limit of 1000: the system may accept the first 1000 and refuse the
    // rest, so a short write must not pass for success. The result is only stored here, since a
    // failing check would print its message while the limit still applies to the test's own
    // output.
    const bool written = file.write(data.constData(), size_t(data.size()), 0, error);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, saved);
    EXPECT_FALSE(written);
    EXPECT_FALSE(error.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Ways, PendingFileTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Unnamed" : "SideName"; });

TEST(FoldersBelow, AStepThatIsALinkIsNotFollowed)
{
    TestFolder folder;
    TestFolder elsewhere;
    // The link leads to a real folder that could be written to, so only a refusal to follow links
    // can stop the calls below.
    ASSERT_TRUE(QFile::link(elsewhere.path(), folder.file(QStringLiteral("out"))));
    platform::PendingFile file;
    QStringList created;
    QString error;

    EXPECT_FALSE(
        file.begin(folder.path(), {QStringLiteral("out"), QStringLiteral("deeper")}, created, error));
    EXPECT_TRUE(error.endsWith(QStringLiteral("out: not a folder"))) << qPrintable(error);
    EXPECT_FALSE(platform::makeFoldersBelow(folder.path(), {QStringLiteral("out")}, created, error));
    EXPECT_TRUE(created.isEmpty());
    // Had the link been followed, "deeper" would now exist in the other folder.
    EXPECT_TRUE(namesBelow(elsewhere.path()).isEmpty());
}

} // namespace
