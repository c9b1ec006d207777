// The output that a spool file announces in its first ten lines.
#include "PipelineFixture.h"
#include "SpoolTextBytes.h"

namespace {

// One spool file's content and the output it should announce; an empty expected string means that
// no tag is found.
struct TagCase {
    const char* title;
    QByteArray content;
    QString expected;
};

const QString announced = QStringLiteral("C:/Out/A.pdf");

std::vector<TagCase> tagCases()
{
    // The number given to lines() is how many lines stand ahead of the tag: 9 puts it on the tenth
    // line, the last that counts, and 10 on the eleventh. The row with CR alone uses 10 as well,
    // so it would find the tag if CR did not end a line.
    return {
        {"first line, tag in capitals, case of the path kept", lines(0, "<PDF-OUTPUT=C:/Out/A.pdf>"),
         announced},
        {"tenth line", lines(9, "<pdf-output=C:/Out/A.pdf>"), announced},
        {"eleventh line is not read", lines(10, "<pdf-output=C:/Out/A.pdf>"), QString()},
        {"CR line ends count as lines", lines(10, "<pdf-output=C:/Out/A.pdf>", "\r"), QString()},
        {"CR LF line ends", lines(9, "<pdf-output=C:/Out/A.pdf>", "\r\n"), announced},
        {"text around the tag", lines(2, "job <Pdf-Output=C:/Out/A.pdf> copies=2"), announced},
        {"a tag without its end is passed over", "<pdf-output=C:/broken\n<pdf-output=C:/Out/A.pdf>\n",
         announced},
        {"no tag", lines(3, "<pdf-outpt=x>"), QString()},
        {"empty file", QByteArray(), QString()},
        {"UTF-8 mark", "\xEF\xBB\xBF" + lines(1, "<pdf-output=C:/Out/\xC3\x84.pdf>"),
         QStringLiteral("C:/Out/\u00C4.pdf")},
        {"UTF-16 little-endian mark", utf16le(QStringLiteral("x\r\n<pdf-output=C:/Out/A.pdf>\r\n")),
         announced},
        {"binary data", QByteArray("\x00\x01\x02\xFF", 4) + "<pdf-output=C:/Out/A.pdf>", announced},
    };
}

// PipelineFixture is already a GoogleTest test class, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class PdfOutputTagTest : public PipelineFixture, public ::testing::WithParamInterface<TagCase> {};

TEST_P(PdfOutputTagTest, AnnouncedOutput)
{
    const QString path = writeInput(QStringLiteral("job.tlx"), GetParam().content);
    EXPECT_EQ(pipeline().ExpectedPdfOutput(SpoolPath(path)), GetParam().expected);
    // The same file named with backslashes must give the same answer.
    EXPECT_EQ(pipeline().ExpectedPdfOutput(SpoolPath(backslashed(path))), GetParam().expected);
}

// The tests are named by row number because the titles hold spaces and commas, which GoogleTest
// does not accept in test names.
INSTANTIATE_TEST_SUITE_P(Cases, PdfOutputTagTest, ::testing::ValuesIn(tagCases()),
                         [](const auto& info) { return std::to_string(info.index); });

using PdfTagFileTest = PipelineFixture;

TEST_F(PdfTagFileTest, MissingSpoolFileAnnouncesNothing)
{
    // A file that cannot be found gives the same empty answer as one without a tag.
    EXPECT_EQ(pipeline().ExpectedPdfOutput(SpoolPath(input(QStringLiteral("none.tlx")))), QString());
}

TEST_F(PdfTagFileTest, LongLinesAreReadWhole)
{
    // The path is 7 + 3000 + 4 = 3011 characters long and must come back uncut.
    const QByteArray longPath = "C:/Out/" + QByteArray(3000, 'p') + ".pdf";
    // The tag stands on the second line, behind 200,000 bytes without a line end, so the first
    // line has to be read to its end before the tag is reached.
    const QString path =
        writeInput(QStringLiteral("job.tlx"), QByteArray(200000, 'x') + "\n<pdf-output=" + longPath + ">\n");
    const QString expected = QString::fromLatin1(longPath);
    EXPECT_EQ(pipeline().ExpectedPdfOutput(SpoolPath(path)), expected);
}

} // namespace

namespace {

// A file without line ends is no text header: the scan stops after the first megabyte of its
// single line instead of holding the whole file; a tag within that stretch still counts.
TEST_F(PdfTagFileTest, ScanOfALineWithoutEndStopsAfterItsFirstMegabyte)
{
    // The tag starts at byte 0, so it is found although the line runs on for three more megabytes.
    const QByteArray early = "<pdf-output=C:/Out/A.pdf>" + QByteArray(3 * 1024 * 1024, 'x');
    EXPECT_EQ(pipeline().ExpectedPdfOutput(SpoolPath(writeInput(QStringLiteral("early.tlx"), early))),
              QStringLiteral("C:/Out/A.pdf"));
    // Here the tag starts at byte 2,097,152, past the first 1,048,576 bytes where the scan gives
    // up, so nothing is announced.
    const QByteArray late = QByteArray(2 * 1024 * 1024, 'x') + "<pdf-output=C:/Out/A.pdf>";
    EXPECT_EQ(pipeline().ExpectedPdfOutput(SpoolPath(writeInput(QStringLiteral("late.tlx"), late))),
              QString());
}

} // namespace
