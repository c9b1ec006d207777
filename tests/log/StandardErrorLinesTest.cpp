/*
 * Pins the text and the filter for messages bound for standard error: how a message becomes
 * newline-ended lines, which syslog priority a Qt message type gets, which categories are let
 * through and which command-line words ask for tracing. The checks call free functions with
 * literal arguments and share no state, so their order does not matter.
 */
#include "log/StandardErrorLines.h"

#include <gtest/gtest.h>

namespace {

using namespace StandardErrorLines;

TEST(StandardErrorLines, JournalLinesCarryTheirPriorityOnEveryLine)
{
    // The last argument switches the "<n>" prefix; without it just the missing newline is added.
    EXPECT_EQ(line(QStringLiteral("Pellax: Invalid keyword '-FOO'"), Error, false),
              "Pellax: Invalid keyword '-FOO'\n");
    EXPECT_EQ(line(QStringLiteral("Pellax: Invalid keyword '-FOO'"), Error, true),
              "<3>Pellax: Invalid keyword '-FOO'\n");
    // A text that already ends in a newline gets no second one, and no empty "<4>" entry after it.
    EXPECT_EQ(line(QStringLiteral("a\n"), Warning, true), "<4>a\n");
    // A message of several lines (the root check's) is one entry per line, each filed alike.
    EXPECT_EQ(line(QStringLiteral("no input directory\n\nnot the root"), Error, true),
              "<3>no input directory\n<3>\n<3>not the root\n");
}

TEST(StandardErrorLines, QtMessagesMapToSyslogPriorities)
{
    EXPECT_EQ(priorityOf(QtDebugMsg), Debug);
    EXPECT_EQ(priorityOf(QtInfoMsg), Info);
    EXPECT_EQ(priorityOf(QtWarningMsg), Warning);
    EXPECT_EQ(priorityOf(QtCriticalMsg), Error);
    // Fatal has no level of its own: it is filed as Error, so with the "<3>" prefix seen above.
    EXPECT_EQ(priorityOf(QtFatalMsg), Error);
}

TEST(StandardErrorLines, QtsOwnMessagesOnlyWhenShownTheAgentsAlways)
{
    EXPECT_FALSE(shown("default", false));
    EXPECT_FALSE(shown("qt.qpa.xcb", false));
    // A null category counts as one of Qt's own and stays hidden.
    EXPECT_FALSE(shown(nullptr, false));
    EXPECT_TRUE(shown("qt.qpa.xcb", true));
    EXPECT_TRUE(shown("pellax.trace", false));
}

struct TraceWords {
    const char* name;
    QStringList words;
    bool trace;
};

class WordsAskForTrace : public ::testing::TestWithParam<TraceWords> {};

TEST_P(WordsAskForTrace, AsTheOptionWalkReadsThem)
{
    EXPECT_EQ(wordsAskForTrace(GetParam().words), GetParam().trace);
}

// The word is matched by its start and without regard to case, so "-DEBUGGING" counts; "-DEBUG" as
// the value of "-DIR=" does not.
INSTANTIATE_TEST_SUITE_P(
    Words, WordsAskForTrace,
    ::testing::Values(TraceWords{"none", {}, false},
                      TraceWords{"debug", {QStringLiteral("-DIR=/in"), QStringLiteral("-DEBUG")}, true},
                      TraceWords{"lower_case", {QStringLiteral("-debug")}, true},
                      TraceWords{"longer_word", {QStringLiteral("-DEBUGGING")}, true},
                      TraceWords{"in_a_value", {QStringLiteral("-DIR=-DEBUG")}, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
