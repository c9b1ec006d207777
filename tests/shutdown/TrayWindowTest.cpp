// The agent program's window and tray, wired as the program runs them, offscreen.
#include "AgentProgram.h"
#include "TForm1.h"
#include "TempFolder.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs step once the first poll is armed, inside the program's event loop.
void whenRunning(AgentProgram& program, std::function<void()> step)
{
    auto once = std::make_shared<std::function<void()>>();
    *once = [&program, step, once] {
        if (!program.Timer1().isActive()) {
            QTimer::singleShot(0, *once);
            return;
        }
        step();
        // The timers ran copies; dropping the original breaks the cycle through `once`.
        *once = {};
    };
    QTimer::singleShot(0, *once);
}

TEST(TrayWindow, MinimizedStartShowsTheIconAndTheMenuBringsTheWindowBack)
{
    TestFolder folder;
    AgentProgram program({QStringLiteral("-DIR=") + folder.path(), QStringLiteral("-NOMODAL"),
                          QStringLiteral("-MINIMIZE"),
                          QStringLiteral("-LOGFILE=") + folder.file("session.log")});
    bool hiddenAtStart = false, iconAtStart = false, shownByMenu = false, iconAfterMenu = true;
    bool stillShownWithoutTray = false;
    whenRunning(program, [&] {
        TForm1& form = program.form();
        hiddenAtStart = !form.isVisible();
        iconAtStart = form.trayIconWanted();
        form.PopupMenu1()->actions()[0]->trigger(); // "Show &main window"
        shownByMenu = form.isVisible();
        iconAfterMenu = form.trayIconWanted();
        // Offscreen there is no notification area: minimising must not lose the window.
        form.showMinimized();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        stillShownWithoutTray = form.isVisible();
        form.PopupMenu1()->actions()[2]->trigger(); // "&Exit"
    });
    EXPECT_EQ(program.run(), 0);

    EXPECT_TRUE(hiddenAtStart);
    EXPECT_TRUE(iconAtStart);
    EXPECT_TRUE(shownByMenu);
    EXPECT_FALSE(iconAfterMenu);
    EXPECT_TRUE(stillShownWithoutTray);
    EXPECT_TRUE(program.context().poll.closing);
    // Headless, the quit question is never asked; the close is logged.
    EXPECT_TRUE(QString::fromLocal8Bit(folder.read(QStringLiteral("session.log")))
                    .endsWith(QStringLiteral(": Close is requested\r\n")));
}

TEST(TrayWindow, SilentAgentHasNeitherWindowNorIcon)
{
    TestFolder folder;
    AgentProgram program({QStringLiteral("-DIR=") + folder.path(), QStringLiteral("-NOMODAL"),
                          QStringLiteral("-SILENT"),
                          QStringLiteral("-LOGFILE=") + folder.file("session.log")});
    bool visible = true, icon = true;
    whenRunning(program, [&] {
        TForm1& form = program.form();
        form.PopupMenu1()->actions()[0]->trigger(); // ignored when silent
        visible = form.isVisible();
        icon = form.trayIconWanted();
        program.form().closeWindow();
    });
    EXPECT_EQ(program.run(), 0);
    EXPECT_FALSE(visible);
    EXPECT_FALSE(icon);
    EXPECT_TRUE(QString::fromLocal8Bit(folder.read(QStringLiteral("session.log")))
                    .endsWith(QStringLiteral(": Silent Close is started\r\n")));
}

TEST(TrayWindow, MinimisingTheWindowAsksTheAgentWhetherToGoToTheTray)
{
    TForm1 form;
    int asked = 0;
    bool answer = true;
    form.onMinimize = [&] {
        ++asked;
        if (answer)
            form.setMainWindowShown(false);
        return answer;
    };
    form.show();
    form.showMinimized();
    for (int i = 0; i < 3 && asked == 0; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(form.isVisible()); // in the tray

    form.setMainWindowShown(true);
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.isMinimized());
}

} // namespace
