/*
 * Drives the agent's way to close and its tray texts against a recording view and message sink,
 * with the log written to a temporary folder. A close takes two steps: FormCloseQuery decides
 * whether it may go on, asking and logging where needed, then FormClose marks the poll as closing
 * and asks for the end unless a pass is still running. closeFromSystem agrees the close first, so
 * the query it sets off through the view has nothing left to ask. The poll timer shows the
 * outcome: held once a close goes ahead, running after a No.
 */
#include "AgentContext.h"
#include "RecordingMessages.h"
#include "RecordingView.h"
#include "ShowTrayInfo.h"
#include "TempFolder.h"
#include "engine/EngineBinding.h"
#include "shutdown/AgentShutdown.h"

#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The members build on one another and must stay in this order: context takes view and messages,
// engine takes context, pollTimer works on context.poll. folder comes first, so it is destroyed
// after the log that writes into it.
class Shutdown : public ::testing::Test {
protected:
    Shutdown()
    {
        context.settings.logFile = folder.file(QStringLiteral("session.log"));
        context.log.setLogFile(context.settings.logFile);
        context.settings.inputDir = QStringLiteral("C:/spool/in/");
        context.settings.filePattern = QStringLiteral("*.TLX");
        // Arms the timer, so that an inactive timer1 later means the code under test held it, not
        // that it was never started.
        pollTimer.retryIn(2000);
    }
    // Log lines without their stamp.
    QStringList logTexts() const
    {
        QStringList texts;
        for (const QString& line : QString::fromLocal8Bit(folder.read(QStringLiteral("session.log")))
                                       .split(QStringLiteral("\r\n"))) {
            // The split leaves an empty piece after the last line end, skipped here. section()
            // from field 1 keeps all that follows the first ": ", so a text with a colon of its
            // own stays whole.
            if (!line.isEmpty())
                texts << line.section(QStringLiteral(": "), 1);
        }
        return texts;
    }

    TestFolder folder;
    RecordingView view;
    RecordingMessages messages;
    AgentContext context{view, messages};
    EngineBinding engine{context};
    PollTimer pollTimer{context.poll, {}};
    const QTimer& timer1 = pollTimer.Timer1();
};

} // namespace

// --- Tray texts ------------------------------------------------------------------------------

TEST_F(Shutdown, TrayTextsNameThePlaceAndTheCountOnceThereIsOne)
{
    const QString caption = AppCaption;
    const struct {
        const char* ftpHost;
        const char* hostLabel;
        int files;
        QString hint;
        QString balloon;
    } cases[] = {
        {"", "", 0, caption + " on localhost, folder C:/spool/in/",
         "Pellax from www.norrad.example is currently running...\rScanning for *.TLX files in C:/spool/in/"},
        {"", "", 3, caption + " on localhost, folder C:/spool/in/",
         "Pellax from www.norrad.example is currently running...\rScanning for *.TLX files in "
         "C:/spool/in/\r3 "
         "files processed."},
        {"127.0.0.1", "127.0.0.1", 0, caption + " on 127.0.0.1",
         "Pellax from www.norrad.example is currently running...\rScanning for *.TLX files on 127.0.0.1"},
        {"10.0.0.9", "*FTP*", 12, caption + " on *FTP*",
         "Pellax from www.norrad.example is currently running...\rScanning for *.TLX files on *FTP*\r12 "
         "files "
         "processed."},
    };
    for (const auto& c : cases) {
        context.settings.ftpHost = QString::fromLatin1(c.ftpHost);
        context.settings.hostLabel = QString::fromLatin1(c.hostLabel);
        context.settings.filesProcessed = c.files;
        ShowTrayInfo(context);
        EXPECT_EQ(view.trayHint, c.hint);
        EXPECT_EQ(view.balloonTitle, AppCaption);
        EXPECT_EQ(view.balloonText, c.balloon);
        EXPECT_EQ(view.balloonTimeout, 10);
    }
    EXPECT_EQ(view.balloons, 4);
}

TEST_F(Shutdown, SilentAgentShowsNoTrayTexts)
{
    context.settings.silent = true;
    ShowTrayInfo(context);
    EXPECT_EQ(view.balloons, 0);
    EXPECT_TRUE(view.trayHint.isEmpty());
}

// --- The close question ------------------------------------------------------------------------

TEST_F(Shutdown, CloseQueryAsksOnlyWhenItMustAndLogsItsAnswer)
{
    // Only the No answer leaves the timer on and refuses the close. The "-QUIT" row passes
    // unlogged with closeRequested still false; "after yes" passes unlogged with the flag already
    // set.
    const struct {
        const char* name;
        bool silent, quitWhenDone, closeRequested, headless;
        int answer; // 0: no answer queued
        bool asked, canClose, timerOn, closeRequestedAfter;
        const char* logText; // "" for none
    } cases[] = {
        {"yes", false, false, false, false, MessageAnswer::Yes, true, true, false, true,
         "Close is requested"},
        {"no", false, false, false, false, MessageAnswer::No, true, false, true, false,
         "Close request is cancelled"},
        {"-QUIT", false, true, false, false, 0, false, true, false, false, ""},
        {"after yes", false, false, true, false, 0, false, true, false, true, ""},
        {"silent", true, false, false, false, 0, false, true, false, true, "Silent Close is started"},
        {"headless", false, false, false, true, 0, false, true, false, true, "Close is requested"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder logFolder;
        context.settings.logFile = logFolder.file(QStringLiteral("session.log"));
        context.log.setLogFile(context.settings.logFile);
        context.settings.silent = c.silent;
        context.settings.quitWhenDone = c.quitWhenDone;
        context.closeRequested = c.closeRequested;
        messages.texts.clear();
        messages.flagList.clear();
        if (c.answer)
            messages.setNextAnswer(c.answer);
        // Undoes the hold an earlier case left on the shared timer, so the state checked below
        // comes from this case.
        pollTimer.releaseHold();
        AgentShutdown shutdown(context, engine, pollTimer, c.headless);

        // Starts as the opposite of the expected value, so the check holds only if FormCloseQuery
        // writes it.
        bool canClose = !c.canClose;
        shutdown.FormCloseQuery(canClose);

        EXPECT_EQ(canClose, c.canClose);
        EXPECT_EQ(timer1.isActive(), c.timerOn);
        EXPECT_EQ(context.closeRequested, c.closeRequestedAfter);
        if (c.asked) {
            // Has to be an ASSERT: with no question recorded, the test must stop before
            // flagList[0] is read.
            ASSERT_EQ(messages.texts, QStringList({"Do you really want to quit?"}));
            EXPECT_EQ(messages.flagList[0], MessageFlags::YesNo | MessageFlags::IconQuestion);
        } else {
            EXPECT_TRUE(messages.texts.isEmpty());
        }
        const QString log = QString::fromLocal8Bit(logFolder.read(QStringLiteral("session.log")));
        if (*c.logText) {
            EXPECT_TRUE(
                log.endsWith(QStringLiteral(": ") + QLatin1String(c.logText) + QStringLiteral("\r\n")))
                << log.toStdString();
            EXPECT_EQ(log.count(QStringLiteral("\r\n")), 1);
        } else {
            EXPECT_TRUE(log.isEmpty()) << log.toStdString();
        }
        // Drops an answer that was queued but not used, which would otherwise answer a later
        // case's question.
        messages.answers.clear();
    }
}

TEST_F(Shutdown, ASecondCloseAfterYesPassesWithoutAQuestion)
{
    AgentShutdown shutdown(context, engine, pollTimer, false);
    bool canClose = false;
    shutdown.FormCloseQuery(canClose);
    ASSERT_TRUE(canClose);
    // Reset, so that the second true must come from the second query. One question and one log
    // line over both calls show that the set closeRequested flag alone lets it pass.
    canClose = false;
    shutdown.FormCloseQuery(canClose);
    EXPECT_TRUE(canClose);
    EXPECT_EQ(messages.texts.size(), 1);
    EXPECT_EQ(logTexts(), QStringList({"Close is requested"}));
}

// --- Closing -------------------------------------------------------------------------------------

TEST_F(Shutdown, ClosingWhileIdleEndsNowAndDuringAPassLeavesItToThePass)
{
    AgentShutdown idle(context, engine, pollTimer, false);
    idle.FormClose();
    EXPECT_TRUE(context.poll.closing);
    EXPECT_TRUE(context.lifetime.endRequested());

    // A context of its own, because the first one is already closing with its end requested, and
    // neither can be taken back.
    RecordingView view2;
    AgentContext busy(view2, messages);
    EngineBinding engine2(busy);
    AgentShutdown shutdown(busy, engine2, pollTimer, false);
    // Stands for a pass in progress: FormClose then only sets closing, and the end request is left
    // for the pass to make.
    busy.poll.passRunning = true;
    shutdown.FormClose();
    EXPECT_TRUE(busy.poll.closing);
    EXPECT_FALSE(busy.lifetime.endRequested());
}

TEST_F(Shutdown, SystemCloseNeedsNoAnswerAndLogsByMode)
{
    const struct {
        bool silent;
        const char* text;
    } cases[] = {{false, "Close is requested"}, {true, "Silent Close is started"}};
    for (const auto& c : cases) {
        TestFolder logFolder;
        RecordingView v;
        RecordingMessages m;
        AgentContext ctx(v, m);
        EngineBinding e(ctx);
        ctx.settings.logFile = logFolder.file(QStringLiteral("session.log"));
        ctx.log.setLogFile(ctx.settings.logFile);
        ctx.settings.silent = c.silent;
        AgentShutdown shutdown(ctx, e, pollTimer, false);
        // Does by hand what a window's close does: query first, then close if allowed. Without it
        // the view's close would reach neither step.
        v.onClose = [&] {
            bool canClose = false;
            shutdown.FormCloseQuery(canClose);
            if (canClose)
                shutdown.FormClose();
        };
        shutdown.closeFromSystem();
        shutdown.closeFromSystem(); // a second signal adds nothing
        EXPECT_TRUE(m.texts.isEmpty());
        EXPECT_TRUE(ctx.poll.closing);
        EXPECT_TRUE(ctx.lifetime.endRequested());
        const QString log = QString::fromLocal8Bit(logFolder.read(QStringLiteral("session.log")));
        EXPECT_EQ(log.count(QStringLiteral("\r\n")), 1) << log.toStdString();
        EXPECT_TRUE(log.endsWith(QStringLiteral(": ") + QLatin1String(c.text) + QStringLiteral("\r\n")));
    }
}

// The system ends the session while the operator's quit question is open: the question's
// loop is left without an answer, and the agreed close must not be logged as cancelled.
TEST_F(Shutdown, SystemCloseWhileTheQuestionIsOpenHolds)
{
    // Plays the open question: show() runs whileOpen before it returns, so the system close
    // happens inside the operator's FormCloseQuery, and the No that follows comes too late.
    struct ClosingSink : MessageSink {
        std::function<void()> whileOpen;
        int show(const QString&, unsigned) override
        {
            whileOpen();
            return MessageAnswer::No;
        }
        void note(const QString&) override {}
    } sink;
    AgentContext ctx(view, sink);
    EngineBinding e(ctx);
    // Logs to the fixture's file, which is the one logTexts() reads.
    ctx.settings.logFile = context.settings.logFile;
    ctx.log.setLogFile(ctx.settings.logFile);
    AgentShutdown shutdown(ctx, e, pollTimer, false);
    view.onClose = [&] {
        bool inner = false;
        shutdown.FormCloseQuery(inner);
        if (inner)
            shutdown.FormClose();
    };
    sink.whileOpen = [&] { shutdown.closeFromSystem(); };

    bool canClose = false;
    shutdown.FormCloseQuery(canClose);
    // The outer query gets a No but must see that the close was agreed meanwhile. Treating it as a
    // plain No would clear closeRequested, start the timer again and add a "Close request is
    // cancelled" line, each of which is checked below.
    EXPECT_TRUE(canClose);
    EXPECT_TRUE(ctx.closeRequested);
    EXPECT_TRUE(ctx.lifetime.endRequested());
    EXPECT_FALSE(timer1.isActive());
    EXPECT_EQ(logTexts(), QStringList({"Close is requested"}));
}

TEST_F(Shutdown, SystemCloseEndsTheAgentEvenWithoutAWindow)
{
    // No onClose is set on the view, so nothing calls FormCloseQuery or FormClose back;
    // closeFromSystem has to hold the timer, set closing and request the end without them.
    AgentShutdown shutdown(context, engine, pollTimer, true);
    shutdown.closeFromSystem(); // the view's close does nothing here
    EXPECT_TRUE(context.poll.closing);
    EXPECT_TRUE(context.lifetime.endRequested());
    EXPECT_FALSE(timer1.isActive());
}

// --- The window and the tray -------------------------------------------------------------------

TEST_F(Shutdown, MinimisingGoesToTheTrayAndAClickBringsTheWindowBack)
{
    AgentShutdown shutdown(context, engine, pollTimer, false);
    view.windowVisible = true;
    EXPECT_TRUE(shutdown.CoolTrayIcon1MinimizeToTray());
    EXPECT_FALSE(view.windowVisible);
    EXPECT_TRUE(view.trayVisible);

    shutdown.CoolTrayIcon1Click();
    EXPECT_TRUE(view.windowVisible);
    EXPECT_FALSE(view.trayVisible);

    // Hidden once more, so that the menu entry has to bring the window back by itself, apart from
    // the icon's click.
    shutdown.CoolTrayIcon1MinimizeToTray();
    shutdown.Showmainwindow1Click();
    EXPECT_TRUE(view.windowVisible);
    EXPECT_FALSE(view.trayVisible);
}

TEST_F(Shutdown, SilentOrTraylessAgentsNeverHideTheWindowInTheTray)
{
    AgentShutdown shutdown(context, engine, pollTimer, false);
    // False tells the caller that the window was not taken into the tray. Hiding it without an
    // icon would leave the operator no way back to it.
    view.hasTray = false;
    EXPECT_FALSE(shutdown.CoolTrayIcon1MinimizeToTray());
    EXPECT_TRUE(view.windowVisible);
    EXPECT_FALSE(view.trayVisible);

    view.hasTray = true;
    context.settings.silent = true;
    // Hidden beforehand, so a click that wrongly showed a silent agent's window would be noticed.
    view.windowVisible = false;
    EXPECT_FALSE(shutdown.CoolTrayIcon1MinimizeToTray());
    shutdown.CoolTrayIcon1Click();
    shutdown.Showmainwindow1Click();
    EXPECT_FALSE(view.windowVisible);
    EXPECT_FALSE(view.trayVisible);
}

TEST_F(Shutdown, ExitFromTheMenuRunsTheWindowsClose)
{
    AgentShutdown shutdown(context, engine, pollTimer, false);
    shutdown.Exit1Click();
    EXPECT_EQ(view.closeCalls, 1);
}
