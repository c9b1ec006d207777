// The memory of refused deletes, kept in its state file across copies of the agent.
#include "ftp/RefusedDeletes.h"

#include "TempFolder.h"
#include "TestName.h"

#include <gtest/gtest.h>

namespace {

const QString Name = QStringLiteral("a.tlx");

struct TimeCase {
    const char* what;
    RemoteFacts kept;
    RemoteFacts now;
    bool unchanged;
};

class RefusedDeletesTimeTest : public ::testing::TestWithParam<TimeCase> {};

// What MDTM said when the delete was refused and what a machine listing says now (or the other
// way round) name the same moment in different words: the file is still the one handled, also
// for the next copy of the agent, which reads the list from its file.
TEST_P(RefusedDeletesTimeTest, FileIsKnownWhicheverWayTheServerStatesItsTime)
{
    const TimeCase& c = GetParam();
    TestFolder work;
    const QString state = work.file(QStringLiteral("refused"));
    RefusedDeletes(state).remember(Name, c.kept, {});
    RefusedDeletes next(state);
    ASSERT_TRUE(next.contains(Name));
    EXPECT_EQ(next.unchanged(Name, c.now), c.unchanged) << c.what;
    EXPECT_EQ(next.contains(Name), c.unchanged) << "a changed file is forgotten";
}

INSTANTIATE_TEST_SUITE_P(Times, RefusedDeletesTimeTest,
                         ::testing::Values(TimeCase{"the same words",
                                                    {10, QStringLiteral("20261218101500")},
                                                    {10, QStringLiteral("20261218101500")},
                                                    true},
                                           TimeCase{"MDTM then a listing with fractions",
                                                    {10, QStringLiteral("20261218101500")},
                                                    {10, QStringLiteral("20261218101500.123")},
                                                    true},
                                           TimeCase{"a listing with fractions then MDTM",
                                                    {10, QStringLiteral("20261218101500.5")},
                                                    {10, QStringLiteral("20261218101500")},
                                                    true},
                                           TimeCase{"a second later",
                                                    {10, QStringLiteral("20261218101500")},
                                                    {10, QStringLiteral("20261218101501.0")},
                                                    false},
                                           TimeCase{"another size",
                                                    {10, QStringLiteral("20261218101500")},
                                                    {11, QStringLiteral("20261218101500")},
                                                    false},
                                           TimeCase{"no size now",
                                                    {10, QStringLiteral("20261218101500")},
                                                    {{}, QStringLiteral("20261218101500")},
                                                    false}),
                         [](const auto& info) { return TestName(info.param.what); });

struct BytesCase {
    const char* what;
    RemoteFacts kept;
    RemoteFacts now;
    bool unchanged;
    bool leftToTheBytes; // kept to be told by the bytes of the next download
};

class RefusedDeletesBytesTest : public ::testing::TestWithParam<BytesCase> {};

// Where the server does not state both size and time, the facts cannot tell a file written
// again from the one handled: a fact stated both times that differs still shows the change,
// otherwise the bytes of the next download decide, in this copy of the agent and the next.
TEST_P(RefusedDeletesBytesTest, WhatTheFactsCannotTellIsLeftToTheBytes)
{
    const BytesCase& c = GetParam();
    TestFolder work;
    const QString state = work.file(QStringLiteral("refused"));
    const QByteArray handled = QByteArray(32, 'h');
    RefusedDeletes(state).remember(Name, c.kept, handled);
    RefusedDeletes next(state);
    EXPECT_EQ(next.unchanged(Name, c.now), c.unchanged) << c.what;
    ASSERT_EQ(next.contains(Name), c.unchanged || c.leftToTheBytes) << c.what;
    if (!c.leftToTheBytes)
        return;
    RefusedDeletes again(state);
    EXPECT_TRUE(again.sameBytes(Name, handled)) << "the file handled";
    EXPECT_FALSE(again.sameBytes(Name, QByteArray(32, 'n'))) << "a file written again";
    EXPECT_FALSE(again.contains(Name)) << "and it is forgotten";
}

const QString Time = QStringLiteral("20261218101500");
const QString SecondLater = QStringLiteral("20261218101501");

INSTANTIATE_TEST_SUITE_P(
    Facts, RefusedDeletesBytesTest,
    ::testing::Values(
        BytesCase{"a size without a time, the same", {10, {}}, {10, {}}, false, true},
        BytesCase{"a size without a time, another size", {10, {}}, {11, {}}, false, false},
        BytesCase{"a time without a size, the same", {{}, Time}, {{}, Time}, false, true},
        BytesCase{"a time without a size, a second later", {{}, Time}, {{}, SecondLater}, false, false},
        BytesCase{"no size when refused, both now", {{}, Time}, {10, Time}, false, true},
        BytesCase{"both when refused, no time now", {10, Time}, {10, {}}, false, true},
        BytesCase{"both when refused, another size and no time now", {10, Time}, {12, {}}, false, false},
        BytesCase{"nothing stated", {}, {}, false, true},
        BytesCase{"both, the same", {10, Time}, {10, Time}, true, false}),
    [](const auto& info) { return TestName(info.param.what); });

} // namespace
