// The steps around the option walk: what start-up shows first, the order of the engine, tray
// and poll hooks, a failing engine, and the settings list of the debugging trace.
#include "AgentError.h"
#include "SettingsTrace.h"
#include "StartUpRun.h"
#include "TempFolder.h"
#include "log/Trace.h"
#include "platform/HostAddress.h"
#include "platform/NativePath.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// A Qt message handler is a plain function pointer and can carry no state, so the text goes into
// this global. Each test that installs the handler clears it first.
QStringList g_captured;

void captureMessages(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_captured << text;
}

TEST(StartUpSteps, WindowAndHooksOfANormalStart)
{
    TestFolder folder;
    const auto r = startAgent({QStringLiteral("-DIR=") + folder.path()});
    EXPECT_EQ(r->outcome, StartUpOutcome::Run);
    // Comparing the whole list pins down the order and the count: the engine comes first, the tray
    // next, events are pumped once, and the timer is armed last.
    EXPECT_EQ(r->hooks, QStringList({QStringLiteral("loadTolvex"), QStringLiteral("showTrayInfo"),
                                     QStringLiteral("pump"), QStringLiteral("armTimer1 500")}));
    EXPECT_TRUE(r->view.info64Shown);
    EXPECT_EQ(r->view.statusBar, AppCaption);
    EXPECT_EQ(r->view.opsys, platform::hostSystemLabel());
    EXPECT_EQ(r->settings().localIp, platform::LocalAddress());
    EXPECT_EQ(r->view.localIp, r->settings().localIp);
    EXPECT_EQ(r->settings().tempDir, QDir::tempPath() + QLatin1Char('/'));
    // The poll interval is kept apart from the first timer: the hook above was armed with 500,
    // while 2000 stays saved for polling.
    EXPECT_EQ(r->context.poll.savedInterval, 2000u);
    EXPECT_FALSE(r->view.trayVisible);
    EXPECT_FALSE(r->context.lifetime.endRequested());
    EXPECT_EQ(r->view.closeCalls, 0);
}

// -MINIMIZE trades the window for the tray icon and -SILENT shows neither. The last row gives both
// words and expects the result of -SILENT alone.
TEST(StartUpSteps, WindowShownUnlessSilentOrMinimized)
{
    TestFolder folder;
    const struct {
        const char* word;
        bool shown;
        bool tray;
    } cases[] = {{"-NOMODAL", true, false},
                 {"-MINIMIZE", false, true},
                 {"-SILENT", false, false},
                 {"-SILENT -MINIMIZE", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        StartUpRun r;
        r.context.pumpEvents = [] {};
        // Built here and not through startAgent, because showWindow() is asked of the StartUp
        // object, which startAgent destroys before it returns.
        StartUp startUp(r.context, {});
        // The split turns "-SILENT -MINIMIZE" into two words, so FormCreate gets three with the
        // folder option.
        const QStringList words = QStringList{QStringLiteral("-DIR=") + folder.path()} +
                                  QString::fromUtf8(c.word).split(QLatin1Char(' '));
        EXPECT_EQ(startUp.FormCreate(words), StartUpOutcome::Run);
        EXPECT_EQ(startUp.showWindow(), c.shown);
        EXPECT_EQ(r.view.trayVisible, c.tray);
    }
}

// The engine hook throws, and FormCreate has to catch it: the error text is shown in one message
// box, the outcome stays Run and the timer is still armed.
TEST(StartUpSteps, AFailingEngineIsReportedAndStartUpGoesOn)
{
    TestFolder folder;
    StartUpRun r;
    r.context.pumpEvents = [] {};
    bool armed = false;
    StartUpHooks hooks;
    hooks.loadTolvex = [] { throw EngineError(QStringLiteral("setStyle failed (-3)")); };
    hooks.armTimer1 = [&armed](int) { armed = true; };
    StartUp startUp(r.context, hooks);
    EXPECT_EQ(startUp.FormCreate({QStringLiteral("-DIR=") + folder.path()}), StartUpOutcome::Run);
    EXPECT_EQ(r.messages.texts, QStringList{QStringLiteral("setStyle failed (-3)")});
    EXPECT_EQ(r.messages.flagList.first(), MessageFlags::Ok | MessageFlags::IconError);
    EXPECT_TRUE(armed);
}

TEST(StartUpSteps, DebugTraceListsSettingsAndHidesThePassword)
{
    TestFolder folder;
    g_captured.clear();
    // The handler holds for the whole process, so the previous one goes back right after the run
    // and before the first expectation.
    const QtMessageHandler previous = qInstallMessageHandler(captureMessages);
    const auto r = startAgent({QStringLiteral("-DEBUG"), QStringLiteral("-DIR=") + folder.path(),
                               QStringLiteral("-PASS=topsecret"), QStringLiteral("-USER=ann")});
    qInstallMessageHandler(previous);
    // Trace state set by the -DEBUG run must not reach later tests in the same process, such as
    // the one that expects no trace.
    Trace::enable(false);

    EXPECT_EQ(r->outcome, StartUpOutcome::Run);
    // Joined into one text so that the password is found anywhere within a line. The list's own
    // contains() matches whole lines only.
    const QString all = g_captured.join(QLatin1Char('\n'));
    EXPECT_FALSE(all.contains(QStringLiteral("topsecret"))) << all.toStdString();
    EXPECT_TRUE(g_captured.contains(QStringLiteral("ftpPassword=********")));
    EXPECT_TRUE(g_captured.contains(QStringLiteral("ftpUser=ann")));
    // The folder is passed without a final slash and the settings add one: -DIR=/tmp/x is listed
    // as inputDir=/tmp/x/.
    EXPECT_TRUE(g_captured.contains(QStringLiteral("inputDir=") + folder.path() + QLatin1Char('/')));
    EXPECT_TRUE(g_captured.contains(QStringLiteral("filePattern=") + r->settings().filePattern));
    EXPECT_TRUE(g_captured.contains(QStringLiteral("scanMask=") + folder.path() + QLatin1Char('/') +
                                    r->settings().filePattern));
    // The words come back in the order given, each followed by a space, hence the blank at the
    // end. The password is masked here too.
    EXPECT_TRUE(g_captured.contains(QStringLiteral("relaunchParams=-DEBUG -DIR=") + folder.path() +
                                    QStringLiteral(" -PASS=******** -USER=ann ")));
}

TEST(StartUpSteps, NoTraceWithoutDebug)
{
    TestFolder folder;
    g_captured.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureMessages);
    startAgent({QStringLiteral("-DIR=") + folder.path()});
    qInstallMessageHandler(previous);
    // An empty password still gets its "ftpPassword=" line in the settings list, so the absence of
    // that line shows that the list was not written.
    EXPECT_FALSE(g_captured.join(QLatin1Char('\n')).contains(QStringLiteral("ftpPassword=")));
}

TEST(SettingsTrace, OneLinePerFieldAndAnEmptyPasswordShowsEmpty)
{
    AgentSettings settings;
    const QStringList withoutPassword = SettingsTraceLines(settings, 2000);
    // One character gives the same eight stars as the nine of "topsecret" above, so the mask does
    // not give away the length.
    settings.ftpPassword = QStringLiteral("x");
    const QStringList withPassword = SettingsTraceLines(settings, 2000);
    EXPECT_TRUE(withoutPassword.contains(QStringLiteral("ftpPassword=")));
    EXPECT_TRUE(withPassword.contains(QStringLiteral("ftpPassword=********")));
    // Setting a password changes the text of its line but neither adds nor drops a line.
    EXPECT_EQ(withPassword.size(), withoutPassword.size());
    for (const QString& line : withPassword)
        EXPECT_TRUE(line.contains(QLatin1Char('='))) << line.toStdString();
    // Only the password has been set so far, so these three lines show the defaults of
    // AgentSettings.
    EXPECT_TRUE(withPassword.contains(QStringLiteral("execCommand=AUTO")));
    EXPECT_TRUE(withPassword.contains(QStringLiteral("restartAfter=100")));
    EXPECT_TRUE(withPassword.contains(QStringLiteral("ftps=false")));
    settings.ftps = true;
    settings.caFile = QStringLiteral("/etc/pellax/ca.pem");
    settings.ftpHostName = QStringLiteral("ftp.example.org");
    const QStringList overTls = SettingsTraceLines(settings, 2000);
    EXPECT_TRUE(overTls.contains(QStringLiteral("ftps=true")));
    EXPECT_TRUE(overTls.contains(QStringLiteral("caFile=/etc/pellax/ca.pem")));
    EXPECT_TRUE(overTls.contains(QStringLiteral("ftpHostName=ftp.example.org")));
}

} // namespace
