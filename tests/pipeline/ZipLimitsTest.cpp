// Zip bombs: an archive that expands past what print jobs do, or nests archives too deep, is
// refused whole and goes to the error folder.
#include "PipelineFixture.h"
#include "ZipArchiveWriter.h"
#include "pipeline/ZipExtractor.h"

#include <QFileInfo>

namespace {

class ZipLimitsTest : public PipelineFixture {
protected:
    QStringList inputNames() const
    {
        return QDir(input(QString())).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
};

TEST_F(ZipLimitsTest, AnArchiveThatExpandsPastTheRatioIsRefusedBeforeAnythingIsWritten)
{
    // Zeros deflate about a thousand to one: 64 MiB from an archive of some 64 KiB.
    const QString path = input(QStringLiteral("bomb.zip"));
    ASSERT_TRUE(writeZip(path, {{"a.tlx", "a job"}, {"zeros.tlx", QByteArray(64 << 20, '\0')}}));
    ASSERT_LT(QFileInfo(path).size(), 1 << 20);
    const QByteArray archive = folder.read(QStringLiteral("in/bomb.zip"));

    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(path)), ProcessResult::GoOn);

    EXPECT_TRUE(inputNames().isEmpty()) << qPrintable(inputNames().join(' '));
    EXPECT_EQ(folder.read(QStringLiteral("error/bomb.zip")), archive);
    EXPECT_EQ(context.settings.filesProcessed, 1);
    const QString text = logText();
    EXPECT_TRUE(text.contains(QStringLiteral("*unzip refused: expands to more than 200 times its size*\r\n")))
        << qPrintable(text);
}

TEST_F(ZipLimitsTest, ASmallArchiveMayCompressAsWellAsItLikes)
{
    // Below the floor the ratio is not asked: blank pages of a text job compress this well too.
    const QString path = input(QStringLiteral("blank.zip"));
    ASSERT_TRUE(writeZip(path, {{"blank.tlx", QByteArray(4 << 20, ' ')}}));

    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(path)), ProcessResult::ArchiveExtracted);
    EXPECT_EQ(folder.read(QStringLiteral("in/blank.tlx")).size(), 4 << 20);
}

QByteArray zipBytes(const QString& scratch, const std::vector<Entry>& entries)
{
    if (!writeZip(scratch, entries))
        return {};
    QFile file(scratch);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(ZipLimitsTest, AnArchiveMayHoldArchivesButTheyMayHoldNoFurtherOne)
{
    const QString scratch = folder.file(QStringLiteral("scratch.zip"));
    const QByteArray deepest = zipBytes(scratch, {{"deep.tlx", "three levels down"}});
    const QByteArray inner = zipBytes(scratch, {{"deeper.zip", deepest}, {"b.tlx", "two levels down"}});
    ASSERT_FALSE(inner.isEmpty());
    const QString outer = input(QStringLiteral("outer.zip"));
    ASSERT_TRUE(writeZip(outer, {{"inner.zip", inner}, {"a.tlx", "one level down"}}));

    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(outer)), ProcessResult::ArchiveExtracted);
    EXPECT_EQ(folder.read(QStringLiteral("in/inner.zip")), inner);

    // The archive that came out of an archive counts as nested: its own archive is one too many.
    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(input(QStringLiteral("inner.zip")))), ProcessResult::GoOn);
    EXPECT_EQ(inputNames(), QStringList({QStringLiteral("a.tlx")}));
    EXPECT_EQ(folder.read(QStringLiteral("error/inner.zip")), inner);
    EXPECT_TRUE(
        logText().contains(QStringLiteral("*unzip refused: holds an archive, nested deeper than 2 levels*")))
        << qPrintable(logText());

    // The same archive dropped by a writer is at the top again and is extracted.
    const QString dropped = input(QStringLiteral("dropped.zip"));
    folder.write(QStringLiteral("in/dropped.zip"), inner);
    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(dropped)), ProcessResult::ArchiveExtracted);
    EXPECT_EQ(folder.read(QStringLiteral("in/deeper.zip")), deepest);
}

TEST(ZipExtractorLimits, EntriesNeedingMoreThanTheShareOfFreeSpaceAreRefused)
{
    TestFolder folder;
    const QString archive = folder.file(QStringLiteral("pack.zip"));
    ASSERT_TRUE(writeZip(archive, {{"a.tlx", noise(100000)}}));
    QDir().mkpath(folder.file(QStringLiteral("out")));
    ZipLimits limits;
    limits.freeShare = 0; // no room at all

    const ZipExtractor::Result result =
        ZipExtractor({}, limits).extract(SpoolPath(archive), SpoolPath(folder.file(QStringLiteral("out"))));

    EXPECT_EQ(result.outcome, ZipExtractor::Outcome::OverLimits);
    EXPECT_TRUE(result.error.startsWith(QStringLiteral("needs at least ")) &&
                result.error.contains(QStringLiteral(" bytes, more than 0% of the ")))
        << qPrintable(result.error);
    EXPECT_TRUE(QDir(folder.file(QStringLiteral("out"))).isEmpty());
}

} // namespace
