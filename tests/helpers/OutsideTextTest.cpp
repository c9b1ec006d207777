// Outside texts on their way to the log, the trace, the status and the window.
#include "helpers/OutsideText.h"

#include <gtest/gtest.h>

namespace {

// The rows hold valid UTF-8, so decoded text and raw bytes must lead to the same result.
struct EscapeRow {
    const char* title;
    QByteArray given; // UTF-8 unless a row says otherwise
    const char* shown;
};

const EscapeRow escapeRows[] = {
    {"plain", "job.tlx", "job.tlx"},
    {"accented", "caf\xC3\xA9.tlx", "caf\xC3\xA9.tlx"},
    {"cr_lf", "a\r\nFile #9", "a\\r\\nFile #9"},
    {"tab", "a\tb", "a\\tb"},
    {"escape_and_del", "a\x1B[2Jb\x7F", "a\\x1B[2Jb\\x7F"},
    {"c1_control", "a\xC2\x85z", "a\\x85z"},
    {"line_separator", "a\xE2\x80\xA8z", "a\\u2028z"},
    {"backslash_kept", "C:\\in\\x", "C:\\in\\x"},
    {"emoji_kept", "\xF0\x9F\x93\x84.tlx", "\xF0\x9F\x93\x84.tlx"},
};

class EscapedTextRow : public ::testing::TestWithParam<EscapeRow> {};

TEST_P(EscapedTextRow, ControlsEscapedRestKept)
{
    const EscapeRow& row = GetParam();
    EXPECT_EQ(EscapedText(QString::fromUtf8(row.given)), QString::fromUtf8(row.shown));
    // Bytes that form a valid sequence are judged as one character: C2 85 gives \x85, not
    // \xC2\x85.
    EXPECT_EQ(EscapedBytes(row.given), QString::fromUtf8(row.shown));
}

// The title becomes part of the test name, so it has to be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Rows, EscapedTextRow, ::testing::ValuesIn(escapeRows),
                         [](const auto& info) { return std::string(info.param.title); });

struct BytesRow {
    const char* title;
    QByteArray given;
    const char* shown;
};

// Bytes that form no valid character are written one by one as \xHH, and decoding resumes right
// after: 80 C3 A9 gives \x80 followed by the accented letter. The NUL row needs its explicit
// length of 3, or the array would end after the a.
const BytesRow bytesRows[] = {
    {"latin1_e_acute", "caf\xE9.tlx", "caf\\xE9.tlx"},
    {"cut_sequence_at_end", "a\xC3", "a\\xC3"},
    {"overlong_slash", "a\xC0\xAF", "a\\xC0\\xAF"},
    {"surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
    {"past_last_code_point", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
    {"lone_continuation_then_valid", "\x80\xC3\xA9", "\\x80\xC3\xA9"},
    {"nul_byte", QByteArray("a\0b", 3), "a\\x00b"},
};

class EscapedBytesRow : public ::testing::TestWithParam<BytesRow> {};

TEST_P(EscapedBytesRow, InvalidBytesWrittenAsHex)
{
    EXPECT_EQ(EscapedBytes(GetParam().given), QString::fromUtf8(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(Rows, EscapedBytesRow, ::testing::ValuesIn(bytesRows),
                         [](const auto& info) { return std::string(info.param.title); });

// Holds because a backslash is itself never escaped: the first pass leaves only printable
// characters, and the second finds nothing to change.
TEST(EscapedText, EscapingTwiceChangesNothing)
{
    const QString once = EscapedText(QStringLiteral("a\r\nb\x1B"));
    EXPECT_EQ(EscapedText(once), once);
}

} // namespace
