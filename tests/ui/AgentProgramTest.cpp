// The wired agent inside this process, headless: start-up outcome to exit code, the first poll
// and a clean end when the window closes.
#include "AgentProgram.h"
#include "TempFolder.h"

#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

TEST(AgentProgram, StartUpOutcomeGivesTheExitCode)
{
    TestFolder folder;
    const struct {
        const char* name;
        QStringList words;
        int code;
    } cases[] = {
        {"root refused", {}, 1},
        {"invalid keyword", {QStringLiteral("-DIR=") + folder.path(), QStringLiteral("-FOO")}, 2},
        {"bad restart value", {QStringLiteral("-DIR=") + folder.path(), QStringLiteral("-RESTART=x")}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AgentProgram program(c.words);
        EXPECT_EQ(program.run(), c.code);
        EXPECT_FALSE(program.Timer1().isActive());
        EXPECT_FALSE(program.form().isVisible());
    }
}

TEST(AgentProgram, ArmsTheFirstPollAndEndsWhenTheWindowCloses)
{
    TestFolder folder;
    AgentProgram program({QStringLiteral("-DIR=") + folder.path(), QStringLiteral("-NOMODAL")});
    int interval = -1;
    bool visible = true;
    // Runs once the event loop is up and the first poll is armed.
    std::function<void()> once;
    once = [&] {
        if (!program.Timer1().isActive()) {
            QTimer::singleShot(0, once);
            return;
        }
        interval = program.Timer1().interval();
        visible = program.form().isVisible();
        program.form().closeWindow();
    };
    QTimer::singleShot(0, once);
    EXPECT_EQ(program.run(), 0);
    EXPECT_EQ(interval, 500);
    EXPECT_FALSE(visible); // no display: the window is never shown
    EXPECT_TRUE(program.context().poll.closing);
    EXPECT_EQ(program.context().poll.savedInterval, 2000u);
}

} // namespace
