// The type sniff and the output tag scan of a job from one read of its head: every case of the
// sniff and of the scan gives the same kind and the same tag from that read as from the name,
// and a head that holds the first ten lines is read once.
#include "PipelineFixture.h"

#include "helpers/FileHead.h"
#include "helpers/TextFileKind.h"
#include "pipeline/InUseTest.h"
#include "pipeline/PdfOutputTag.h"
#include "platform/RegularFile.h"
#include "SpoolTextBytes.h"

#include <QRegularExpression>

namespace {

struct HeadCase {
    const char* name;
    QByteArray content;
    int kind;
    QString tag;
    int reads; // reads of the file in all: 1 when the head holds what both scans need
};

const QString A = QStringLiteral("C:/Out/A.pdf");

std::vector<HeadCase> headCases()
{
    const QByteArray longPath = "C:/Out/" + QByteArray(3000, 'p') + ".pdf";
    return {
        // The sniff's cases.
        {"Utf8Mark", bytes({0xEF, 0xBB, 0xBF, 'a', 'b', 'c', 'd', 'e'}), 1, {}, 1},
        {"Utf8MarkOnly", bytes({0xEF, 0xBB, 0xBF}), 1, {}, 1},
        {"Utf16Le", bytes({0xFF, 0xFE, 'a', 0x00, 'b', 0x00, 'c', 0x00}), 2, {}, 1},
        {"FfFeWithout00", bytes({0xFF, 0xFE, 'a', 'b', 'c', 'd', 'e', 'f'}), 0, {}, 1},
        {"Utf16Be", bytes({0xFE, 0xFF, 0x00, 'a', 0x00, 'b', 0x00, 'c'}), 3, {}, 1},
        {"FeFfWithout00", bytes({0xFE, 0xFF, 'a', 'b', 'c', 'd', 'e', 'f'}), 0, {}, 1},
        {"Rtf", QByteArray("{\\rtf1\\ansi hello}"), 4, {}, 1},
        {"RtfInCapitalsIsNoRtf", QByteArray("{\\RTF1\\ansi hello}"), 0, {}, 1},
        {"Ole", bytes({0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}), 5, {}, 1},
        {"Plain", QByteArray("<pdf-output=x.pdf>\r\nhello\r\n"), 0, QStringLiteral("x.pdf"), 1},
        {"Plain8Bit", QByteArray("caf\xe9 cr\xe8me\r\n"), 0, {}, 1},
        {"Utf8HeaderValid", QByteArray("<utf-8>\r\n<pdf-output=C:/Out/\xc3\xa9.pdf>\r\n"), 1,
         QStringLiteral("C:/Out/\u00e9.pdf"), 1},
        {"Utf8HeaderInCapitals", QByteArray("<UTF-8>\r\ncaf\xc3\xa9\r\n"), 1, {}, 1},
        {"Utf8HeaderInvalid", QByteArray("<UTF-8>\r\ncaf\xe9 cr\xe8me\r\n"), 0, {}, 1},
        {"Utf8HeaderOverlong", QByteArray("<utf-8>\xc0\xaf"), 0, {}, 1},
        {"Utf8HeaderCutAtTheEnd", QByteArray("<utf-8>ab\xc3"), 0, {}, 1},
        {"Utf8LetterCutByTheBlockEnd",
         QByteArray("<utf-8>") + QByteArray(4088, 'a') + "\xc3\xa4 tail",
         1,
         {},
         1},
        {"InvalidOnlyAfterTheFirstBlock", QByteArray("<utf-8>") + QByteArray(5000, 'a') + "\xff", 1, {}, 1},
        {"FiveBytes", QByteArray("abcde"), 1, {}, 1},
        {"Empty", QByteArray(), 1, {}, 1},
        {"SevenBytes", QByteArray("abcdefg"), 0, {}, 1},
        {"HeaderAlone", QByteArray("<utf-8>"), 1, {}, 1},
        // The scan's cases.
        {"TagOnTheFirstLineInCapitals", lines(0, "<PDF-OUTPUT=C:/Out/A.pdf>"), 0, A, 1},
        {"TagOnTheTenthLine", lines(9, "<pdf-output=C:/Out/A.pdf>"), 0, A, 1},
        {"TagOnTheEleventhLine", lines(10, "<pdf-output=C:/Out/A.pdf>"), 0, {}, 1},
        {"CrLineEnds", lines(10, "<pdf-output=C:/Out/A.pdf>", "\r"), 0, {}, 1},
        {"CrLfLineEnds", lines(9, "<pdf-output=C:/Out/A.pdf>", "\r\n"), 0, A, 1},
        {"TextAroundTheTag", lines(2, "job <Pdf-Output=C:/Out/A.pdf> copies=2"), 0, A, 1},
        {"TagWithoutItsEnd", "<pdf-output=C:/broken\n<pdf-output=C:/Out/A.pdf>\n", 0, A, 1},
        {"NoTag", lines(3, "<pdf-outpt=x>"), 0, {}, 1},
        {"Utf8MarkAndTag", "\xEF\xBB\xBF" + lines(1, "<pdf-output=C:/Out/\xC3\x84.pdf>"), 1,
         QStringLiteral("C:/Out/\u00C4.pdf"), 1},
        {"Utf16LeTag", utf16le(QStringLiteral("x\r\n<pdf-output=C:/Out/A.pdf>\r\n")), 2, A, 1},
        {"BinaryData", QByteArray("\x00\x01\x02\xFF", 4) + "<pdf-output=C:/Out/A.pdf>", 0, A, 1},
        // Ten lines longer than the head are read on from the same descriptor, as far as the
        // scan's own limits go.
        {"LongLinesReadWhole", QByteArray(200000, 'x') + "\n<pdf-output=" + longPath + ">\n", 0,
         QString::fromLatin1(longPath), 4},
        {"LineWithoutEndTagEarly", "<pdf-output=C:/Out/A.pdf>" + QByteArray(3 * 1024 * 1024, 'x'), 0, A, 17},
        {"LineWithoutEndStopsAfterItsFirstMegabyte",
         QByteArray(2 * 1024 * 1024, 'x') + "<pdf-output=C:/Out/A.pdf>",
         0,
         {},
         17},
    };
}

class OneRead : public PipelineFixture, public ::testing::WithParamInterface<HeadCase> {};

TEST_P(OneRead, GivesTheKindAndTheTagOfTheName)
{
    const HeadCase& c = GetParam();
    const QString path = writeInput(QStringLiteral("job.tlx"), c.content);
    const platform::RegularFile file(path);
    ASSERT_TRUE(file.isOpen());

    FileHead head(file);
    EXPECT_EQ(TypeOfTextFile(head), c.kind);
    EXPECT_EQ(findPdfOutputTag(head).shown(), c.tag);
    EXPECT_EQ(head.reads(), c.reads);

    EXPECT_EQ(TypeOfTextFile(SpoolPath(path)), c.kind);
    EXPECT_EQ(pipeline().ExpectedPdfOutput(SpoolPath(path)), c.tag);
}

INSTANTIATE_TEST_SUITE_P(Cases, OneRead, ::testing::ValuesIn(headCases()),
                         [](const auto& info) { return std::string(info.param.name); });

using HeldJobTest = PipelineFixture;

// The job the agent holds is tested on its descriptor only while its name still leads to it:
// a file that took the name during the in-use wait and is still written is seen in use.
TEST_F(HeldJobTest, InUseTestFollowsTheNameWhenAnotherFileTookIt)
{
    const QString path = writeInput(QStringLiteral("a.tlx"), "#status: 0\n");
    const platform::RegularFile held(path);
    ASSERT_TRUE(held.isOpen());
    const SpoolPath job(path);
    EXPECT_FALSE(context.inUseTest.inUse(job, &held));

    const QString side = writeInput(QStringLiteral("a.tlx.part"), "#status: 0\nthe second\n");
    ASSERT_TRUE(QFile::rename(side, path + QStringLiteral(".x")));
    ASSERT_EQ(::rename(QFile::encodeName(path + QStringLiteral(".x")).constData(),
                       QFile::encodeName(path).constData()),
              0);
    WriterProcess writer(path);
    ASSERT_TRUE(writer.ready());
    EXPECT_TRUE(context.inUseTest.inUse(job, &held));
}

// A job that was still written when it was taken is printed, copied and judged by what it holds
// once the writer let it go, not by what it held when it was opened.
TEST_F(HeldJobTest, JobWrittenOnDuringTheInUseWaitIsCopiedAsPrinted)
{
    context.settings.checkEnabled = false;
    const QString path = writeInput(QStringLiteral("a.tlx"), "#status: 0\n");
    auto writer = std::make_unique<WriterProcess>(path);
    ASSERT_TRUE(writer->ready());
    const QByteArray whole = "#status: 0\nand the rest of the job\n";
    context.pumpEvents = [&] {
        if (view.statusFileText.startsWith(QStringLiteral("*WAIT FOR*")) && writer) {
            QFile more(path);
            ASSERT_TRUE(more.open(QIODevice::WriteOnly | QIODevice::Truncate));
            more.write(whole);
            more.close();
            writer.reset();
        }
    };

    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(path)), ProcessResult::GoOn);

    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(folder.read(QStringLiteral("backup/a.tlx")), whole);
    EXPECT_EQ(callsStartingWith(QStringLiteral("printFileStat")), 1);
    EXPECT_FALSE(logText().contains(QStringLiteral("replaced")));
}

} // namespace
