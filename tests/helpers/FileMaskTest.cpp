/*
 * Checks file mask matching against a table: each row becomes its own test, which decodes name and
 * mask from UTF-8 and compares the result with the expected one.
 */
#include "helpers/FileMask.h"
#include "TestName.h"

#include <gtest/gtest.h>

namespace {

struct MaskCase {
    const char* name;
    const char* mask;
    bool expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MaskCase; without it a failing row is printed as raw bytes.
void PrintTo(const MaskCase& c, std::ostream* out)
{
    *out << '"' << c.name << "\" ~ \"" << c.mask << '"';
}

class MatchesFileMaskRow : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MatchesFileMaskRow, Matches)
{
    const MaskCase& c = GetParam();
    EXPECT_EQ(MatchesFileMask(QString::fromUtf8(c.name), QString::fromUtf8(c.mask)), c.expected)
        << c.name << " ~ " << c.mask;
}

// A mask must cover the whole name, and a star may stand for nothing. In "mississippi" the first
// "si" is followed by "s", so "*sip*" matches only if the search goes on to the later "sip";
// "*a*a*a*a*a" needs five letters and "aaaa" has four.
const MaskCase maskRows[] = {
    {"job.tlx", "*.TLX", true},
    {"JOB.TLX", "*.tlx", true},
    {"job.tlx.bak", "*.tlx", false},
    {"job.tl", "*.tlx", false},
    {"a.txt", "?.txt", true},
    {"ab.txt", "?.txt", false},
    {".txt", "?.txt", false},
    {"anything", "*", true},
    {"", "*", true},
    {"", "", true},
    {"x", "", false},
    {"abc", "a*b*c", true},
    {"aXbYc", "a*b*c", true},
    {"acb", "a*b*c", false},
    {"report_qzv.ini", "*qzv.ini", true},
    {"mississippi", "*sip*", true},
    {"aaaa", "*a*a*a*a*a", false},
    // Characters that mean something to a pattern engine stand for themselves here.
    {"a+b.txt", "a+b.txt", true},
    {"aab.txt", "a+b.txt", false},
    {"[x].txt", "[x].txt", true},
    {"x.txt", "[x].txt", false},
    {"a.b", "a.b", true},
    {"axb", "a.b", false},
    {"c:\\x", "c:\\x", true},
    {"(1)|2", "(1)|2", true},
    {"1", "(1)|2", false},
    {"\u00c4RGER.tlx", "\u00e4rger.*", true},
};
// The row number keeps rows apart whose texts differ only in signs.
INSTANTIATE_TEST_SUITE_P(Table, MatchesFileMaskRow, ::testing::ValuesIn(maskRows), [](const auto& info) {
    // The first row's name starts with "0_" and ends in "_matches", so a test filter can pick rows
    // by expected result.
    return std::to_string(info.index) + "_" + TestName(info.param.name, info.param.mask) +
           (info.param.expected ? "_matches" : "_differs");
});

} // namespace
