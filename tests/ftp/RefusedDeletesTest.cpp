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

} // namespace
