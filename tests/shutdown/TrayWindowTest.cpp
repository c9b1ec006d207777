// The agent program's window and tray, wired as the program runs them, offscreen.
#include "AgentProgram.h"
#include "StatusKeeper.h"
#include "TForm1.h"
#include "TempFolder.h"
#include "path/SpoolPath.h"

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs step once ready() holds, inside the program's event loop.
void when(std::function<bool()> ready, std::function<void()> step)
{
    // The function holds a shared pointer to itself, which keeps it alive between tries after
    // when() has returned. Tries have no limit, so ready() has to come true at some point.
    auto once = std::make_shared<std::function<void()>>();
    *once = [ready, step, once] {
        if (!ready()) {
            // Queues a copy for the next round of the event loop instead of looping here, which
            // would keep the program from ever getting ready.
            QTimer::singleShot(0, *once);
            return;
        }
        step();
        // The timers ran copies; dropping the original breaks the cycle through `once`.
        *once = {};
    };
    // Queued, not called: nothing runs until the program's event loop does, so when() can be set
    // up before run().
    QTimer::singleShot(0, *once);
}

// Runs step once the first poll is armed.
void whenRunning(AgentProgram& program, std::function<void()> step)
{
    // Holds program by reference, so program has to outlive its run().
    when([&program] { return program.Timer1().isActive(); }, std::move(step));
}

QString shownText(const TForm1& form, const char* name)
{
    // A missing field yields a text such as "(no Status)", so the comparison fails with the name
    // in its message instead of dereferencing null.
    const auto* edit = form.findChild<QLineEdit*>(QString::fromLatin1(name));
    return edit ? edit->text() : QStringLiteral("(no %1)").arg(QString::fromLatin1(name));
}

TEST(TrayWindow, MinimizedStartShowsTheIconAndTheMenuBringsTheWindowBack)
{
    TestFolder folder;
    AgentProgram program({QStringLiteral("-DIR=") + folder.path(), QStringLiteral("-NOMODAL"),
                          QStringLiteral("-MINIMIZE"),
                          QStringLiteral("-LOGFILE=") + folder.file("session.log")});
    // Each flag starts as the opposite of what is expected, so a step that never ran cannot pass.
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
        // The window state change arrives as an event; the second round handles what the first may
        // have queued.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        stillShownWithoutTray = form.isVisible();
        // Ends the event loop; without it run() would not return and the checks below would not be
        // reached.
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

TEST(TrayWindow, WhatThePassSetInTheTrayIsShownWhenTheWindowOpens)
{
    TestFolder folder;
    AgentProgram program({QStringLiteral("-DIR=") + folder.path(), QStringLiteral("-NOMODAL"),
                          QStringLiteral("-MINIMIZE"), QStringLiteral("-START=5")});
    QString statusInTray, dirInTray, countInTray, statusShown, dirShown, countShown, kept;
    // This status means the first pass is over, so the folder and the count are set by then while
    // the window is still hidden.
    when([&program] { return program.status().statusText().startsWith(QLatin1String("Waiting...")); },
         [&] {
             TForm1& form = program.form();
             // Taken in the same step as the shown text, with no event loop round between them in
             // which the status could move on.
             kept = program.status().statusText();
             statusInTray = shownText(form, "Status");
             dirInTray = shownText(form, "inputDir");
             countInTray = shownText(form, "nFiles");
             form.PopupMenu1()->actions()[0]->trigger(); // "Show &main window"
             statusShown = shownText(form, "Status");
             dirShown = shownText(form, "inputDir");
             countShown = shownText(form, "nFiles");
             form.PopupMenu1()->actions()[2]->trigger(); // "&Exit"
         });
    EXPECT_EQ(program.run(), 0);

    // In the tray the window still shows what it was built with.
    EXPECT_EQ(statusInTray, QStringLiteral("Initializing..."));
    EXPECT_EQ(dirInTray, QString());
    EXPECT_EQ(countInTray, QString());
    EXPECT_EQ(statusShown, kept);
    // The agent's folder carries a closing slash, so one is added to the path given with -DIR.
    EXPECT_EQ(dirShown, SpoolPath(folder.path() + QLatin1Char('/')).shown());
    EXPECT_EQ(countShown, QStringLiteral("5"));
}

TEST(TrayWindow, AMinimisedWindowIsDrawnWhenRestored)
{
    TForm1 form;
    StatusKeeper keeper(form);
    // The keeper learns from this call whether the window can be seen; while it cannot, the keeper
    // holds new values back and draws them when it is shown.
    form.onShownChanged = [&](bool shown) { keeper.setWindowShown(shown); };
    form.show();
    keeper.setStatus(QStringLiteral("Processing files in /spool/..."));
    EXPECT_EQ(shownText(form, "Status"), QStringLiteral("Processing files in /spool/..."));

    // No notification area offscreen: minimised, the window waits on the taskbar.
    form.showMinimized();
    QCoreApplication::processEvents();
    keeper.setStatus(QStringLiteral("Waiting...2 sec..."));
    keeper.setFilesProcessed(3);
    // The old text proves that the keeper did not draw while minimised; the new values appear only
    // after the restore.
    EXPECT_EQ(shownText(form, "Status"), QStringLiteral("Processing files in /spool/..."));
    EXPECT_EQ(shownText(form, "nFiles"), QString());

    form.showNormal();
    QCoreApplication::processEvents();
    EXPECT_EQ(shownText(form, "Status"), QStringLiteral("Waiting...2 sec..."));
    EXPECT_EQ(shownText(form, "nFiles"), QStringLiteral("3"));

    form.hide();
    keeper.setStatusFile(QStringLiteral("b.tlx"));
    // "Start" is the text the field was built with, so "b.tlx" has not been drawn yet.
    EXPECT_EQ(shownText(form, "StatusFile"), QStringLiteral("Start"));
    form.show();
    EXPECT_EQ(shownText(form, "StatusFile"), QStringLiteral("b.tlx"));
}

TEST(TrayWindow, SilentAgentHasNeitherWindowNorIcon)
{
    TestFolder folder;
    AgentProgram program({QStringLiteral("-DIR=") + folder.path(), QStringLiteral("-NOMODAL"),
                          QStringLiteral("-SILENT"),
                          QStringLiteral("-LOGFILE=") + folder.file("session.log")});
    // Both start true, so the false results must come from the step.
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
    // Acts as the agent: it hides the window itself and returns true to say that the tray has
    // taken it.
    form.onMinimize = [&] {
        ++asked;
        if (answer)
            form.setMainWindowShown(false);
        return answer;
    };
    form.show();
    form.showMinimized();
    // Minimising is reported through an event, so up to three rounds are given, stopping at the
    // first call.
    for (int i = 0; i < 3 && asked == 0; ++i)
        QCoreApplication::processEvents();
    // Exactly one: hiding the window inside the callback must not count as another minimise.
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(form.isVisible()); // in the tray

    form.setMainWindowShown(true);
    EXPECT_TRUE(form.isVisible());
    // Coming back from the tray must also undo the minimised state, or the window would be visible
    // only on the taskbar.
    EXPECT_FALSE(form.isMinimized());
}

} // namespace
