/*
 * Tests copying a job file under a name that may already be taken, and the pieces that copy is
 * built around. One group goes through copyFileReplacing by path or by open descriptor, another
 * drives ReplacingFile directly through open, write and commit, and a third hands copyHeldFile a
 * source that changes. After a copy the tests compare content, mode bits and sometimes the inode,
 * and look for side files left in the folder. Copies given a DiskFlush are flushed through it at
 * the end, and that flush has to succeed too.
 */
#include "platform/FileCopy.h"
#include "platform/DiskFlush.h"
#include "platform/RegularFile.h"
#include "platform/ReplacingFile.h"

#include "TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// 22 bytes; the rows for a copy that already stands are built to differ from this text in one
// respect each.
const QByteArray Job = "spool job\nsecond line\n";
const QByteArray VictimText = "not to be touched\n";

unsigned modeOf(const QString& path)
{
    // lstat looks at the name itself and does not follow a link. The mask keeps the setuid, setgid
    // and sticky bits beside the permissions, so a special bit carried over would show. A missing
    // file gives 0.
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode) & 07777u : 0u;
}

// Names in the folder besides the given one: side files left behind.
QStringList othersIn(const QString& folder, const QString& name)
{
    // QDir leaves out dot files unless Hidden is given, and pipes and broken links unless System
    // is given; a side file of such a kind would otherwise go unnoticed.
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    names.removeAll(name);
    return names;
}

// What may stand under the copy's name before the copy is made.
struct Planted {
    const char* name;
    void (*plant)(const QString& target, const QString& victim);
    bool victimExists; // the victim stays exactly as it was (or stays absent)
};

// LinkToAFile and DanglingLink plant the same link; only the missing victim makes the second one
// dangle.
const Planted PlantedCases[] = {
    {"Nothing", [](const QString&, const QString&) {}, true},
    {"OlderCopy",
     [](const QString& t, const QString&) {
         QFile f(t);
         f.open(QIODevice::WriteOnly), f.write("old");
     },
     true},
    {"LinkToAFile", [](const QString& t, const QString& v) { QFile::link(v, t); }, true},
    {"DanglingLink", [](const QString& t, const QString& v) { QFile::link(v, t); }, false},
    {"HardLinkToAFile",
     [](const QString& t, const QString& v) { ::link(QFile::encodeName(v), QFile::encodeName(t)); }, true},
    {"Pipe", [](const QString& t, const QString&) { ::mkfifo(QFile::encodeName(t), 0666); }, true},
};

class CopyOverPlanted : public ::testing::TestWithParam<Planted> {};

TEST_P(CopyOverPlanted, TheNameIsReplacedAndNothingIsWrittenThrough)
{
    TestFolder folder;
    // The copy gets a folder of its own, so that the source and the victim beside it are not taken
    // for side files.
    QDir().mkpath(folder.file(QStringLiteral("backup")));
    const QString source = folder.write(QStringLiteral("JOB.TLX"), Job);
    const QString target = folder.file(QStringLiteral("backup/JOB.TLX"));
    const QString victim = folder.file(QStringLiteral("victim.txt"));
    // The victim has to exist before planting, because a hard link can only be made to an existing
    // file.
    if (GetParam().victimExists)
        folder.write(QStringLiteral("victim.txt"), VictimText);
    GetParam().plant(target, victim);

    ASSERT_TRUE(platform::copyFileReplacing(source, target));
    const QFileInfo copy(target);
    // Both checks are needed: isFile() follows a link and would also be true for a link to a
    // regular file.
    EXPECT_FALSE(copy.isSymLink());
    EXPECT_TRUE(copy.isFile());
    EXPECT_EQ(folder.read(QStringLiteral("backup/JOB.TLX")), Job);
    if (GetParam().victimExists)
        EXPECT_EQ(folder.read(QStringLiteral("victim.txt")), VictimText);
    else
        EXPECT_FALSE(QFileInfo::exists(victim)) << "the link's target was created";
    EXPECT_EQ(othersIn(folder.file(QStringLiteral("backup")), QStringLiteral("JOB.TLX")), QStringList());
}

INSTANTIATE_TEST_SUITE_P(FileCopy, CopyOverPlanted, ::testing::ValuesIn(PlantedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FileCopy, KeepsThePermissionBitsOfTheJobAndNoSpecialBits)
{
    // The permission bits pass unchanged, and only the setuid bit of 04755 and the sticky bit of
    // 01666 are dropped.
    const struct {
        unsigned job;
        unsigned copy;
    } cases[] = {{0600, 0600}, {0640, 0640},  {0644, 0644}, {0400, 0400},
                 {0755, 0755}, {04755, 0755}, {01666, 0666}};
    for (const auto& c : cases) {
        TestFolder folder;
        const QString source = folder.write(QStringLiteral("JOB.TLX"), Job);
        // Set explicitly after writing, because the mode of a newly created file depends on the
        // umask.
        ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), mode_t(c.job)), 0);
        const QString target = folder.file(QStringLiteral("copy.tlx"));
        ASSERT_TRUE(platform::copyFileReplacing(source, target)) << std::oct << c.job;
        EXPECT_EQ(modeOf(target), c.copy) << "job mode " << std::oct << c.job;
    }
}

// Opening a pipe for reading normally blocks until a writer comes, and this pipe has none, so a
// copy that waited would hang the test. The target holds an earlier copy throughout, which each
// refused source must leave intact.
TEST(FileCopy, WhatIsNoRegularFileIsNotCopiedAndNothingWaits)
{
    TestFolder folder;
    const QString pipe = folder.file(QStringLiteral("PIPE.TLX"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QDir().mkpath(folder.file(QStringLiteral("FOLDER.TLX")));
    const QString target = folder.write(QStringLiteral("copy.tlx"), "earlier copy");
    for (const char* name : {"PIPE.TLX", "FOLDER.TLX", "MISSING.TLX"}) {
        EXPECT_FALSE(platform::copyFileReplacing(folder.file(QLatin1String(name)), target)) << name;
        EXPECT_EQ(folder.read(QStringLiteral("copy.tlx")), QByteArray("earlier copy")) << name;
    }
}

TEST(FileCopy, AFolderUnderTheNameFailsTheCopyWithoutSideFiles)
{
    TestFolder folder;
    const QString source = folder.write(QStringLiteral("JOB.TLX"), Job);
    // mkpath creates backup and, inside it, a folder that bears the very name the copy should get.
    QDir().mkpath(folder.file(QStringLiteral("backup/JOB.TLX")));
    EXPECT_FALSE(platform::copyFileReplacing(source, folder.file(QStringLiteral("backup/JOB.TLX"))));
    EXPECT_TRUE(QFileInfo(folder.file(QStringLiteral("backup/JOB.TLX"))).isDir());
    EXPECT_EQ(othersIn(folder.file(QStringLiteral("backup")), QStringLiteral("JOB.TLX")), QStringList());
}

TEST(ReplacingFile, UncommittedLeavesTheTargetAndNoSideFile)
{
    TestFolder folder;
    const QString target = folder.write(QStringLiteral("JOB.TLX"), "whole earlier copy");
    {
        // The block ends without a commit, so the destructor has cleaned up before the checks
        // below it. The mode asked for is 0644, which makes the 0600 expected meanwhile a real
        // difference.
        platform::ReplacingFile file(target, 0644);
        ASSERT_TRUE(file.open());
        // Written without a name, or under a private side name.
        const QStringList seen = othersIn(folder.path(), QStringLiteral("JOB.TLX"));
        // An empty list means the file being written has no name yet, and then there is no mode to
        // look up.
        if (!seen.isEmpty()) {
            EXPECT_EQ(modeOf(folder.file(seen.value(0))), 0600u) << "private while it is written";
        }
        EXPECT_LE(seen.size(), 1);
        ASSERT_TRUE(file.write("half", 4));
    }
    EXPECT_EQ(folder.read(QStringLiteral("JOB.TLX")), QByteArray("whole earlier copy"));
    EXPECT_EQ(othersIn(folder.path(), QStringLiteral("JOB.TLX")), QStringList());
}

// Both writers are open before either commits, so their unfinished content must stay apart. The
// second commits "b" first, then the first writes and commits "a". The later commit decides what
// stands, not the later open.
TEST(ReplacingFile, TwoWritersOfOneNameLeaveTheLastWhole)
{
    TestFolder folder;
    const QString target = folder.file(QStringLiteral("JOB.TLX"));
    platform::ReplacingFile first(target, 0600);
    platform::ReplacingFile second(target, 0600);
    ASSERT_TRUE(first.open());
    ASSERT_TRUE(second.open());
    ASSERT_TRUE(second.write("b", 1));
    ASSERT_TRUE(second.commit());
    ASSERT_TRUE(first.write("a", 1));
    ASSERT_TRUE(first.commit());
    EXPECT_EQ(folder.read(QStringLiteral("JOB.TLX")), QByteArray("a"));
    EXPECT_EQ(othersIn(folder.path(), QStringLiteral("JOB.TLX")), QStringList());
}

// A download has no mode of its own: it gets what any new file of the agent would get.
TEST(ReplacingFile, NewFileModeIsThatOfAPlainNewFile)
{
    // The expected mode is read from a file just created instead of being a fixed number, since it
    // varies with the umask of the process running the test.
    TestFolder folder;
    const QString plain = folder.write(QStringLiteral("plain"), "x");
    EXPECT_EQ(platform::newFileMode(), modeOf(plain));
    const QString target = folder.file(QStringLiteral("JOB.TLX"));
    platform::ReplacingFile file(target, platform::newFileMode());
    file.setFlushToDisk(false);
    ASSERT_TRUE(file.open());
    ASSERT_TRUE(file.write("job", 3));
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(modeOf(target), modeOf(plain));
    EXPECT_EQ(folder.read(QStringLiteral("JOB.TLX")), QByteArray("job"));
}

} // namespace

// --- A copy for a later flush over a copy that already stands ----------------------------------

namespace {

struct Standing {
    const char* name;
    QByteArray content;
    unsigned mode;
    bool kept; // the copy that stands is kept (same file), else replaced
};

// Tells whether a name still leads to the same file: equal inode numbers before and after mean the
// file was kept. A missing name gives 0.
ino_t inodeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

class CopyForLaterFlush : public ::testing::TestWithParam<Standing> {};

} // namespace

TEST_P(CopyForLaterFlush, AnIdenticalCopyIsKeptAnyOtherReplaced)
{
    const Standing c = GetParam();
    TestFolder folder;
    QDir().mkpath(folder.file(QStringLiteral("backup")));
    const QString source = folder.write(QStringLiteral("JOB.TLX"), Job);
    // The source has mode 0640, so the Identical row agrees in bytes and mode, while OtherMode
    // differs in the mode alone.
    ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), 0640), 0);
    const QString target = folder.write(QStringLiteral("backup/JOB.TLX"), c.content);
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), c.mode), 0);
    // Taken while the old copy stands. A new file created beside it cannot have the same inode
    // number, so a replacement is sure to show.
    const ino_t before = inodeOf(target);

    platform::DiskFlush later;
    ASSERT_TRUE(platform::copyFileReplacing(QFile::encodeName(source), QFile::encodeName(target), &later));
    EXPECT_EQ(inodeOf(target) == before, c.kept);
    EXPECT_EQ(folder.read(QStringLiteral("backup/JOB.TLX")), Job);
    EXPECT_EQ(modeOf(target), 0640u);
    EXPECT_TRUE(othersIn(folder.file(QStringLiteral("backup")), QStringLiteral("JOB.TLX")).isEmpty());
    // The Identical row counts one file as well: a copy that is kept must still be answered for by
    // the later flush.
    EXPECT_EQ(later.files(), 1);
    EXPECT_TRUE(later.flush()) << qPrintable(later.reason());
}

// OtherBytes has the same 22 bytes in length and differs in one letter, so comparing sizes would
// not be enough. Shorter is the first 10 bytes of the job, so comparing only the shared part would
// not be enough either.
INSTANTIATE_TEST_SUITE_P(Rows, CopyForLaterFlush,
                         ::testing::Values(Standing{"Identical", Job, 0640, true},
                                           Standing{"OtherBytes", "spool job\nsecond linE\n", 0640, false},
                                           Standing{"Shorter", "spool job\n", 0640, false},
                                           Standing{"OtherMode", Job, 0644, false}),
                         [](const ::testing::TestParamInfo<Standing>& info) { return info.param.name; });

namespace {

// One row of the table below; the outcome type platform::HeldCopy used further down is a different
// type.
struct HeldCopy {
    const char* name;
    qint64 size;
    bool otherFileSystem; // the job on /dev/shm: the kernel may refuse to copy across, the
                          // bytes then pass through the agent
};

class CopyFromHeld : public ::testing::TestWithParam<HeldCopy> {};

// The copy of a job the agent holds open comes whole from its start, wherever the descriptor
// stands and whichever way the bytes travel.
TEST_P(CopyFromHeld, IsTheWholeFileByteForByte)
{
    const HeldCopy c = GetParam();
    TestFolder folder;
    QByteArray content(qsizetype(c.size), Qt::Uninitialized);
    // The quotient shifts the pattern so that it does not repeat every 256 bytes: byte 0 is 0, but
    // byte 256 is (1792 + 1) % 256 = 1. A block copied to the wrong place therefore shows.
    for (qint64 i = 0; i < c.size; ++i)
        content[qsizetype(i)] = char((i * 7 + i / 251) % 256);
    QString source = folder.file(QStringLiteral("JOB.TLX"));
    // Lives to the end of the test, since the temporary folder and the job in it are removed with
    // the object.
    std::optional<QTemporaryDir> shm;
    if (c.otherFileSystem) {
        shm.emplace(QStringLiteral("/dev/shm/pellax-copy-XXXXXX"));
        if (!shm->isValid())
            GTEST_SKIP() << "no /dev/shm";
        source = shm->filePath(QStringLiteral("JOB.TLX"));
    }
    QFile out(source);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_EQ(out.write(content), c.size);
    out.close();
    const int held = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    char skipped[16];
    // Moves the descriptor up to 16 bytes on, so a copy that began at the current position would
    // lack its start. The Empty row reads 0 bytes, hence the comparison with 0.
    ASSERT_GE(::read(held, skipped, sizeof skipped), 0) << "the descriptor read past its start";

    const QString target = folder.file(QStringLiteral("backup.TLX"));
    platform::DiskFlush later;
    EXPECT_TRUE(platform::copyFileReplacing(held, QFile::encodeName(target), &later));
    ::close(held);
    EXPECT_EQ(folder.read(QStringLiteral("backup.TLX")), content);
    EXPECT_TRUE(later.flush()) << qPrintable(later.reason());
}

// The two larger sizes, 3145733 and 307201 bytes, are not multiples of a kilobyte, so a short last
// piece has to be copied as well.
INSTANTIATE_TEST_SUITE_P(Sizes, CopyFromHeld,
                         ::testing::Values(HeldCopy{"Empty", 0, false}, HeldCopy{"TwoKilobytes", 2048, false},
                                           HeldCopy{"BeyondOneRequest", 3 * 1024 * 1024 + 5, false},
                                           HeldCopy{"OtherFileSystem", 300 * 1024 + 1, true}),
                         [](const ::testing::TestParamInfo<HeldCopy>& info) { return info.param.name; });

} // namespace

namespace {

bool oneLetterThroughout(const QByteArray& bytes)
{
    // Empty content counts as a failure, which also keeps front() from being called on it.
    return !bytes.isEmpty() && bytes.count(bytes.front()) == bytes.size();
}

// A job rewritten in place while it is copied is never named as its copy: the copy would be
// neither the old nor the new job, and nothing would say so. Each round the file is handed on
// (held open), then a writer rewrites it with another letter a moment later, before, during or
// after the copy; a copy that is made holds one letter throughout.
TEST(CopyFromHeld, AFileChangedDuringTheCopyIsNotCopied)
{
    TestFolder folder;
    constexpr qsizetype size = 4 * 1024 * 1024;
    const QString source = folder.file(QStringLiteral("JOB.TLX"));
    const QString target = folder.file(QStringLiteral("backup.TLX"));
    // The same length as the first content, so the file size never gives the change away.
    const QByteArray rewrite(size, 'b');
    // A fixed seed repeats the same pauses in each run, though the scheduling of the threads still
    // varies.
    std::mt19937 random(20261218);
    int made = 0;
    int refused = 0;
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        // Without this, the copy from an earlier round would make a refused round look as if it
        // had left a file.
        QFile::remove(target);
        folder.write(QStringLiteral("JOB.TLX"), QByteArray(size, 'a'));
        // Opened before the writer starts, so what is held is the file in its state of all 'a'.
        const platform::RegularFile held(QFile::encodeName(source));
        ASSERT_TRUE(held.isOpen());
        // Opened without O_TRUNC: the writer overwrites the bytes of the very file that is held,
        // which never becomes shorter on the way.
        const int writeFd = ::open(QFile::encodeName(source).constData(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(writeFd, 0);
        const auto pause = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 1000)(random));
        std::thread writer([&] {
            std::this_thread::sleep_for(pause);
            [[maybe_unused]] const ssize_t written = ::pwrite(writeFd, rewrite.constData(), size_t(size), 0);
        });
        const platform::HeldCopy outcome = platform::copyHeldFile(held, QFile::encodeName(target));
        // Joined before any check or continue, because destroying a thread that is still joinable
        // ends the program. The descriptor may be closed only once the writer is done with it.
        writer.join();
        ::close(writeFd);
        if (outcome != platform::HeldCopy::Made) {
            // A change of the source is the only accepted reason for a refusal; another failure
            // fails the test.
            EXPECT_EQ(outcome, platform::HeldCopy::SourceChanged);
            EXPECT_FALSE(QFile::exists(target)) << "a refused copy left a file";
            ++refused;
            continue;
        }
        ++made;
        const QByteArray copy = folder.read(QStringLiteral("backup.TLX"));
        EXPECT_EQ(copy.size(), size);
        EXPECT_TRUE(oneLetterThroughout(copy)) << "a copy of two states of the file";
    }
    QFile::remove(target);
    EXPECT_EQ(othersIn(folder.path(), QStringLiteral("JOB.TLX")), QStringList()) << "side files left";
    // The counts are printed and not checked, as timing decides how many rounds fall on each side.
    std::printf("%d copies made, %d refused\n", made, refused);
}

// The file handed on and held open, changed before its copy (a writer rewrote it after the
// engine read it): nothing is copied, and the caller learns why.
TEST(CopyFromHeld, AHeldFileChangedSinceItWasHandedOnIsNotCopied)
{
    TestFolder folder;
    const QString source = folder.write(QStringLiteral("JOB.TLX"), Job);
    const QString target = folder.file(QStringLiteral("backup.TLX"));
    const platform::RegularFile held(QFile::encodeName(source));
    ASSERT_TRUE(held.isOpen());
    // The first copy succeeds from the same held object, so the refusal further down can only come
    // from the change in between.
    EXPECT_EQ(platform::copyHeldFile(held, QFile::encodeName(target)), platform::HeldCopy::Made);
    EXPECT_EQ(folder.read(QStringLiteral("backup.TLX")), Job);

    QFile::remove(target);
    // The job grows from 22 to 34 bytes while held stays open from before.
    folder.write(QStringLiteral("JOB.TLX"), Job + "a line more\n");
    EXPECT_EQ(platform::copyHeldFile(held, QFile::encodeName(target)), platform::HeldCopy::SourceChanged);
    EXPECT_FALSE(QFile::exists(target));
}

} // namespace
