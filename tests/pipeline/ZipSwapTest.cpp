// An archive that a client replaces under its name (a new upload renamed into place) while
// the agent extracts it: what was read through and checked is what is extracted, and the new
// archive is left for the next pass instead of being deleted unextracted or held for good.
#include "PipelineFixture.h"
#include "ZipArchiveWriter.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace {

// True while this process holds the file open (the extractor is reading it).
bool heldOpen(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (QFileInfo(descriptors.filePath(fd)).symLinkTarget() == canonical)
            return true;
    }
    return false;
}

// The new file takes the name in one step, as a client's rename does.
bool renameOver(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

struct SwapCase {
    const char* title;
    QByteArray firstData;  // a.tlx in the archive the pass takes
    QByteArray secondData; // b.tlx in the one renamed over it
};

class ZipSwapTest : public PipelineFixture, public ::testing::WithParamInterface<SwapCase> {};
class ZipBombSwapTest : public PipelineFixture {};

TEST_P(ZipSwapTest, TheArchiveReadIsExtractedAndTheNewOneLeftForTheNextPass)
{
    const SwapCase& c = GetParam();
    const QString archive = input(QStringLiteral("pack.zip"));
    ASSERT_TRUE(writeZip(archive, {{"a.tlx", c.firstData}, {"a2.tlx", "second entry\n"}}));
    const QString next = folder.file(QStringLiteral("next.zip"));
    ASSERT_TRUE(writeZip(next, {{"b.tlx", c.secondData}, {"b2.tlx", "second entry\n"}}));

    // The client's rename lands while the agent has the archive open, between two entries.
    bool swapped = false;
    context.pumpEvents = [&] {
        if (!swapped && heldOpen(archive)) {
            swapped = renameOver(next, archive);
        }
    };
    pipeline().ProcessFile(SpoolPath::fromNative(archive));
    ASSERT_TRUE(swapped) << "the archive was never seen open";

    EXPECT_EQ(folder.read(QStringLiteral("in/a.tlx")), c.firstData);
    EXPECT_FALSE(QFileInfo::exists(input(QStringLiteral("b.tlx"))));
    EXPECT_TRUE(QFileInfo::exists(archive)) << "the new archive was deleted unextracted";
    EXPECT_TRUE(logText().contains(QStringLiteral(
        "*pack.zip was replaced while it was extracted: the new file is left for the next pass*")));

    // The next pass takes the new archive like any other.
    context.pumpEvents = {};
    EXPECT_EQ(pipeline().ProcessFile(SpoolPath::fromNative(archive)), ProcessResult::ArchiveExtracted);
    EXPECT_EQ(folder.read(QStringLiteral("in/b.tlx")), c.secondData);
    EXPECT_FALSE(QFileInfo::exists(archive));
}

INSTANTIATE_TEST_SUITE_P(
    Swaps, ZipSwapTest,
    ::testing::Values(SwapCase{"SameSizes", QByteArray("first job\n"), QByteArray("other job\n")},
                      SwapCase{"OtherSizes", QByteArray("first job\n"),
                               QByteArray("a longer job of another client\n")}),
    [](const ::testing::TestParamInfo<SwapCase>& info) { return std::string(info.param.title); });

// The limits are asked of what is extracted: a bomb renamed over a small archive after it was
// read through is never expanded.
TEST_F(ZipBombSwapTest, ABombRenamedOverTheArchiveIsNeverExpanded)
{
    const QString archive = input(QStringLiteral("pack.zip"));
    ASSERT_TRUE(writeZip(archive, {{"a.tlx", "first job\n"}, {"a2.tlx", "second entry\n"}}));
    const QString bomb = folder.file(QStringLiteral("bomb.zip"));
    ASSERT_TRUE(writeZip(bomb, {{"a.tlx", QByteArray(64 << 20, '\0')}, {"a2.tlx", "second entry\n"}}));

    bool swapped = false;
    context.pumpEvents = [&] {
        if (!swapped && heldOpen(archive))
            swapped = renameOver(bomb, archive);
    };
    pipeline().ProcessFile(SpoolPath::fromNative(archive));
    ASSERT_TRUE(swapped);
    EXPECT_EQ(folder.read(QStringLiteral("in/a.tlx")), QByteArray("first job\n"));
}

} // namespace
