#include "platform/RegularFile.h"

#include "TempFolder.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct NameCase {
    const char* name;
    bool (*make)(const TestFolder& folder, const QString& path);
    bool opened;
    bool notRegular;
};

const NameCase NameCases[] = {
    {"RegularFile",
     [](const TestFolder& f, const QString&) { return !f.write(QStringLiteral("JOB.TLX"), "job").isEmpty(); },
     true, false},
    {"LinkToARegularFile",
     [](const TestFolder& f, const QString& p) {
         return QFile::link(f.write(QStringLiteral("real"), "job"), p);
     },
     true, false},
    {"Nothing", [](const TestFolder&, const QString&) { return true; }, false, false},
    {"DanglingLink",
     [](const TestFolder& f, const QString& p) { return QFile::link(f.file(QStringLiteral("gone")), p); },
     false, false},
    {"Folder", [](const TestFolder&, const QString& p) { return QDir().mkpath(p); }, false, true},
    {"Pipe",
     [](const TestFolder&, const QString& p) {
         return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0;
     },
     false, true},
    {"LinkToDevZero",
     [](const TestFolder&, const QString& p) { return QFile::link(QStringLiteral("/dev/zero"), p); }, false,
     true},
};

class NameHolds : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameHolds, OnlyARegularFileIsKeptOpenAndNothingWaits)
{
    TestFolder folder;
    const QString path = folder.file(QStringLiteral("JOB.TLX"));
    ASSERT_TRUE(GetParam().make(folder, path));
    const platform::RegularFile file(path);
    EXPECT_EQ(file.isOpen(), GetParam().opened);
    EXPECT_EQ(file.notRegular(), GetParam().notRegular);
}

INSTANTIATE_TEST_SUITE_P(RegularFile, NameHolds, ::testing::ValuesIn(NameCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RegularFile, TheOpenFileStaysItselfWhenAnotherTakesItsNameAndChangesWhenWritten)
{
    TestFolder folder;
    const QString path = folder.write(QStringLiteral("JOB.TLX"), "the first job");
    const platform::RegularFile first(path);
    ASSERT_TRUE(first.isOpen());
    EXPECT_TRUE(platform::sameContent(*platform::targetIdentity(path), first.identity()));

    const QString side = folder.write(QStringLiteral("JOB.TLX.part"), "the second job");
    ASSERT_EQ(::rename(QFile::encodeName(side).constData(), QFile::encodeName(path).constData()), 0);
    EXPECT_TRUE(first.unchanged()) << "a rename over its name is no change of the open file";
    EXPECT_FALSE(platform::sameContent(*platform::targetIdentity(path), first.identity()));

    const platform::RegularFile second(path);
    ASSERT_TRUE(second.isOpen());
    QFile writer(path);
    ASSERT_TRUE(writer.open(QIODevice::Append));
    writer.write(" and more");
    writer.close();
    EXPECT_FALSE(second.unchanged()) << "written in place";
}

} // namespace

namespace {

// What the pipeline reads of a held job: bytes from any offset, the descriptor's position left
// where it was; the short read at the end; nothing past it.
TEST(RegularFile, ReadsAtAnOffsetWithoutMovingTheDescriptor)
{
    TestFolder folder;
    QByteArray content;
    for (int i = 0; i < 5000; ++i)
        content += char('a' + i % 26);
    const platform::RegularFile file(folder.write(QStringLiteral("JOB.TLX"), content));
    ASSERT_TRUE(file.isOpen());

    EXPECT_EQ(file.readAt(0, 7), content.left(7));
    EXPECT_EQ(file.readAt(4990, 100), content.mid(4990)) << "short only at the end";
    EXPECT_EQ(file.readAt(5000, 100), QByteArray());
    EXPECT_EQ(file.readAt(0, 10000), content);
    EXPECT_EQ(::lseek(file.descriptor(), 0, SEEK_CUR), 0);

    // Written on after it was opened: read to its real end, not to the size it had.
    QFile writer(folder.file(QStringLiteral("JOB.TLX")));
    ASSERT_TRUE(writer.open(QIODevice::Append));
    writer.write("and more");
    writer.close();
    EXPECT_EQ(file.readAt(4990, 100), content.mid(4990) + "and more");

    const platform::RegularFile nothing(folder.file(QStringLiteral("missing.tlx")));
    EXPECT_FALSE(nothing.readAt(0, 10).has_value());
}

// A job opened while it is still written is judged by its state when it is handed on; the name
// is asked whether it still leads to the open file, whatever that holds by now.
TEST(RegularFile, RemembersItsStateWhenToldAndKnowsWhetherTheNameStillLeadsToIt)
{
    TestFolder folder;
    const QString path = folder.write(QStringLiteral("JOB.TLX"), "the job, ");
    platform::RegularFile file(path);
    ASSERT_TRUE(file.isOpen());
    const QByteArray name = QFile::encodeName(path);
    QFile writer(path);
    ASSERT_TRUE(writer.open(QIODevice::Append));
    writer.write("written on");
    writer.close();
    EXPECT_FALSE(file.unchanged());
    EXPECT_TRUE(file.isNamedBy(name)) << "written in place, still the same file";
    ASSERT_TRUE(file.rememberState());
    EXPECT_TRUE(file.unchanged());
    EXPECT_TRUE(platform::sameContent(*platform::targetIdentity(path), file.identity()));

    const QString side = folder.write(QStringLiteral("JOB.TLX.part"), "another job");
    ASSERT_EQ(::rename(QFile::encodeName(side).constData(), name.constData()), 0);
    EXPECT_FALSE(file.isNamedBy(name));
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_FALSE(file.isNamedBy(name));
    EXPECT_FALSE(platform::RegularFile(path).isNamedBy(name)) << "nothing open";
}

} // namespace

namespace {

// Who made a link under a job's name, and whose file it leads to: another user's link reads
// only what is that user's own. Needs root to give the link and its file to other users.
struct LinkCase {
    const char* name;
    bool linkOfNobody; // else the agent's own
    bool fileOfNobody;
    bool opened;
};

const LinkCase LinkCases[] = {
    {"OwnLinkToOwnFile", false, false, true},
    {"OwnLinkToAnothersFile", false, true, true},
    {"AnothersLinkToTheirOwnFile", true, true, true},
    {"AnothersLinkToTheAgentsFile", true, false, false},
};

class LinkMadeBy : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkMadeBy, AnothersLinkLeadsOnlyToTheirOwnFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give files to another user";
    constexpr uid_t nobody = 65534;
    TestFolder folder;
    const QString target = folder.write(QStringLiteral("secret"), "not for the printer");
    const QString path = folder.file(QStringLiteral("JOB.TLX"));
    ASSERT_TRUE(QFile::link(target, path));
    if (GetParam().fileOfNobody) {
        ASSERT_EQ(::chown(QFile::encodeName(target).constData(), nobody, nobody), 0);
    }
    if (GetParam().linkOfNobody) {
        ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), nobody, nobody), 0);
    }

    const platform::RegularFile file(path);
    EXPECT_EQ(file.isOpen(), GetParam().opened);
    EXPECT_EQ(file.linkOfAnother(), !GetParam().opened);
    EXPECT_FALSE(file.notRegular());
    if (file.isOpen()) {
        EXPECT_EQ(file.readAt(0, 100), QByteArray("not for the printer"));
    }
}

INSTANTIATE_TEST_SUITE_P(RegularFile, LinkMadeBy, ::testing::ValuesIn(LinkCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// touch -r after a rewrite of the same size: size and modification time are as they were, the
// change time is not (the system sets it, no writer can put it back).
TEST(FileIdentity, ARewriteOfTheSameSizeWithItsTimePutBackIsSeenByItsChangeTime)
{
    TestFolder folder;
    const QString path = folder.write(QStringLiteral("JOB.TLX"), "the first job");
    const platform::FileIdentity before = *platform::targetIdentity(path);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    folder.write(QStringLiteral("JOB.TLX"), "a second job!");
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);

    const platform::FileIdentity after = *platform::targetIdentity(path);
    ASSERT_EQ(after.size, before.size);
    ASSERT_EQ(after.modifiedNs, before.modifiedNs);
    EXPECT_TRUE(platform::sameContent(after, before)) << "size and time alone cannot tell";
    EXPECT_FALSE(platform::untouched(after, before));
    EXPECT_TRUE(platform::untouched(after, after));
}

} // namespace
