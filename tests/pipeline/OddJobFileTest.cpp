// Names that hold no regular file by the time the pipeline takes them (a pipe, a link to a
// pipe or a device, swapped in after the listing): nothing waits on them, nothing reads them
// without end, and they stay where they are.
#include "PipelineFixture.h"
#include "helpers/TextFileKind.h"

#include <sys/stat.h>

namespace {

struct OddName {
    const char* name;
    bool (*make)(const QString& path, const QString& scratch);
};

bool makePipe(const QString& path, const QString&)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

bool makeLinkToAPipe(const QString& path, const QString& scratch)
{
    const QString pipe = scratch + QStringLiteral("/pipe");
    return makePipe(pipe, scratch) && QFile::link(pipe, path);
}

bool makeLinkToDevZero(const QString& path, const QString&)
{
    return QFile::link(QStringLiteral("/dev/zero"), path);
}

const OddName OddNames[] = {
    {"Pipe", makePipe},
    {"LinkToAPipe", makeLinkToAPipe},
    {"LinkToDevZero", makeLinkToDevZero},
};

class OddJobFile : public PipelineFixture, public ::testing::WithParamInterface<OddName> {
protected:
    void SetUp() override
    {
        PipelineFixture::SetUp();
        ASSERT_TRUE(GetParam().make(input(QStringLiteral("ODD.TLX")), folder.path()));
    }
};

TEST_P(OddJobFile, IsSkippedWithALineAndLeftWhereItIs)
{
    const SpoolPath odd(input(QStringLiteral("ODD.TLX")));
    EXPECT_EQ(pipeline().ProcessFile(odd), ProcessResult::GoOn);
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 1) << qPrintable(lines.join(QLatin1Char('\n')));
    EXPECT_TRUE(anyLineMatches(lines, QStringLiteral(": File #1 ODD.TLX \\*skip: not a regular file\\*$")))
        << qPrintable(lines.value(0));
    EXPECT_EQ(callsStartingWith(QStringLiteral("printFileStat")), 0);
    EXPECT_EQ(context.settings.filesProcessed, 0) << "not counted";
    EXPECT_TRUE(QFileInfo(odd.native()).isSymLink() || QFileInfo::exists(odd.native())) << "left in place";
    EXPECT_FALSE(inBackup(QStringLiteral("ODD.TLX")));
}

TEST_P(OddJobFile, TypeSniffingAndTagScanReadNothing)
{
    const SpoolPath odd(input(QStringLiteral("ODD.TLX")));
    EXPECT_EQ(TypeOfTextFile(odd), 1) << "not examinable";
    EXPECT_EQ(pipeline().ExpectedPdfOutput(odd), QString());
}

INSTANTIATE_TEST_SUITE_P(Names, OddJobFile, ::testing::ValuesIn(OddNames),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
