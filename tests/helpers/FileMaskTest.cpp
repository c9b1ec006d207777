#include "helpers/FileMask.h"

#include <gtest/gtest.h>

namespace {

TEST(MatchesFileMask, Table)
{
    const struct {
        const char* name;
        const char* mask;
        bool expected;
    } cases[] = {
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
    for (const auto& c : cases) {
        EXPECT_EQ(MatchesFileMask(QString::fromUtf8(c.name), QString::fromUtf8(c.mask)), c.expected)
            << c.name << " ~ " << c.mask;
    }
}

} // namespace
