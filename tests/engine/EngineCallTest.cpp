// Job calls through the binding: statuses, failures, the engine trace, and the window thread
// staying alive during a slow job.
#include "EngineFixture.h"

#include "AgentError.h"

#include <QRegularExpression>
#include <QTimer>
#include <ostream>

namespace {

// One way for the scripted engine to fail and the error class that the binding must turn it into.
struct FailureCase {
    // Becomes the content of the job file, from which the scripted engine takes its orders.
    const char* directives;
    bool viaTrace; // the failing call is vDebug rather than printFileStat
    bool outOfMemory;
    const char* className;
};
void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.directives;
}

class EngineFailure : public EngineFixture, public ::testing::WithParamInterface<FailureCase> {};

} // namespace

TEST_P(EngineFailure, NegativeResultIsRaised)
{
    EngineBinding binding(context);
    binding.loadTolvex();
    ASSERT_TRUE(binding.engineLoaded());
    const QByteArray path = job(QStringLiteral("bad.tlx"), GetParam().directives);

    try {
        if (GetParam().viaTrace) {
            binding.printFileStat(path); // the trace call answers for the last job
            binding.vDebug(1, folder.file(QStringLiteral("t.csl")).toLocal8Bit());
        } else {
            binding.printFileStat(path);
        }
        // Reached only if neither call threw, which would mean that a negative result went
        // unnoticed.
        FAIL() << "no error raised";
    } catch (const OutOfMemoryError& e) {
        // Each handler checks the flag, so an error of the wrong class fails the test instead of
        // passing through the other handler.
        EXPECT_TRUE(GetParam().outOfMemory);
        EXPECT_EQ(e.className(), QString::fromLatin1(GetParam().className));
    } catch (const EngineError& e) {
        EXPECT_FALSE(GetParam().outOfMemory);
        EXPECT_EQ(e.className(), QString::fromLatin1(GetParam().className));
        EXPECT_TRUE(e.message().contains(QStringLiteral("returned -"))) << e.message().toStdString();
    }
    EXPECT_TRUE(binding.handleHeld()) << "a failed call leaves the library to the caller";
}

// Among these results only -12 becomes EOutOfMemory, and it does so for the job call and the trace
// call alike.
INSTANTIATE_TEST_SUITE_P(Results, EngineFailure,
                         ::testing::Values(FailureCase{"#result: -5\n", false, false, "EEngineError"},
                                           FailureCase{"#result: -1\n", false, false, "EEngineError"},
                                           FailureCase{"#result: -12\n", false, true, "EOutOfMemory"},
                                           FailureCase{"#vdebug-result: -3\n", true, false, "EEngineError"},
                                           FailureCase{"#vdebug-result: -12\n", true, true, "EOutOfMemory"}));

TEST_F(EngineFixture, StatusesAnswerInTurnAndTheLastRepeats)
{
    EngineBinding binding(context);
    binding.loadTolvex();
    // Four calls on this job give 18, 18, 0 and then 0 again, because the last status repeats. The
    // second status line is ignored, so 99 does not come up.
    const QByteArray retried = job(QStringLiteral("retry.tlx"), "text\n#status: 18 18 0\n#status: 99\n");
    // The directive is indented, and still has to be obeyed. The job also has its own sequence,
    // unaffected by the calls on the first one.
    const QByteArray other = job(QStringLiteral("other.tlx"), "  #status: 42\n");
    QList<int32_t> answers;
    for (int i = 0; i < 4; ++i)
        answers << binding.printFileStat(retried);
    answers << binding.printFileStat(other);
    EXPECT_EQ(answers, QList<int32_t>({18, 18, 0, 0, 42}));
    // The record keeps two numbers apart: the result says whether the call worked, and the status
    // is the job's answer that printFileStat returns.
    EXPECT_EQ(calls().filter(QStringLiteral("printFileStat")).first(),
              QStringLiteral("printFileStat ") + QString::fromLocal8Bit(retried) +
                  QStringLiteral(" result=0 status=18"));
}

TEST_F(EngineFixture, OutputAnnouncedByTheTagIsCreated)
{
    EngineBinding binding(context);
    binding.loadTolvex();
    const QString output = folder.file(QStringLiteral("Out.pdf"));
    QString backslashed = output;
    // The tag names the file with backslashes, yet the output has to appear under the ordinary
    // path in the test folder.
    backslashed.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const QByteArray path = job(QStringLiteral("out.tlx"),
                                "#create-output\nline\n<PDF-OUTPUT=" + backslashed.toLocal8Bit() + ">\n");
    EXPECT_EQ(binding.printFileStat(path), 0);
    EXPECT_TRUE(folder.read(QStringLiteral("Out.pdf")).startsWith("%PDF"));
}

TEST_F(EngineFixture, RerunWithTheEngineTraceOn)
{
    EngineBinding binding(context);
    binding.loadTolvex();
    ASSERT_TRUE(binding.vDebugAvailable());
    // This job fails with -4 only while the trace is on, so the same file can be run before,
    // during and after tracing.
    const QByteArray path = job(QStringLiteral("rerun.tlx"), "#rerun-result: -4\n");
    const QByteArray traceFile = folder.file(QStringLiteral("rerun_tlx.csl")).toLocal8Bit();

    EXPECT_EQ(binding.printFileStat(path), 0) << "the trace is off: an ordinary answer";
    binding.vDebug(1, traceFile);
    EXPECT_TRUE(folder.exists(QStringLiteral("rerun_tlx.csl")));
    EXPECT_THROW(binding.printFileStat(path), EngineError);
    // Switching off needs no file name.
    binding.vDebug(0, QByteArray());
    EXPECT_EQ(binding.printFileStat(path), 0);
    // The two blanks enclose the empty file name.
    EXPECT_TRUE(calls().contains(QStringLiteral("vDebug 0  result=0")));

    // A job that asks for no trace file: the switch-on succeeds but leaves nothing.
    const QByteArray quiet = job(QStringLiteral("quiet.tlx"), "#no-trace-file\n");
    // The job runs before the trace call because the scripted engine takes its orders for vDebug
    // from the last job.
    binding.printFileStat(quiet);
    binding.vDebug(1, folder.file(QStringLiteral("quiet.csl")).toLocal8Bit());
    EXPECT_FALSE(folder.exists(QStringLiteral("quiet.csl")));
}

TEST_F(EngineFixture, WindowThreadRunsDuringASlowJob)
{
    // Well below the 1500 ms the job sleeps, so the timer can fire while the call is still
    // running.
    context.settings.engineTimeout = 300;
    context.log.setLogFile(folder.file(QStringLiteral("session.log")));
    EngineBinding binding(context);
    binding.loadTolvex();
    ASSERT_TRUE(binding.engineLoaded());
    const QByteArray path = job(QStringLiteral("slow.tlx"), "#sleep-ms: 1500\n#status: 0\n");

    int ticks = 0;
    QTimer windowTimer;
    windowTimer.setInterval(100);
    // Counts only if events are handled on this thread while it waits for printFileStat to return.
    QObject::connect(&windowTimer, &QTimer::timeout, [&ticks] { ++ticks; });
    windowTimer.start();
    EXPECT_EQ(binding.Timer_Tolvex().interval(), 300);
    // The caller starts and stops this timer around the call, since printFileStat does not do it.
    binding.Timer_Tolvex().start();
    const int32_t status = binding.printFileStat(path);
    binding.Timer_Tolvex().stop();
    windowTimer.stop();

    EXPECT_EQ(status, 0);
    // About 15 ticks would fit into the job. Asking for just one keeps the test independent of how
    // busy the machine is.
    EXPECT_GT(ticks, 0);
    const QStringList lines = QString::fromLocal8Bit(folder.read(QStringLiteral("session.log")))
                                  .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // An empty log would let the loop below pass without checking anything.
    ASSERT_FALSE(lines.isEmpty());
    const QRegularExpression timeOut(QStringLiteral("^ \\*time-out \\d\\d:\\d\\d:\\d\\d\\*$"));
    // The log may hold only time-out lines, so the slow call itself must write nothing else there.
    for (const QString& line : lines)
        EXPECT_TRUE(timeOut.match(line).hasMatch()) << line.toStdString();
}

TEST_F(EngineFixture, SlowJobLetsWindowEventsAndACloseThrough)
{
    // The close of the window arrives while the engine still works on the job: it is taken
    // then (the pass reads it after the file), not once the call has come back.
    EngineBinding binding(context);
    binding.loadTolvex();
    ASSERT_TRUE(binding.engineLoaded());
    const QByteArray path = job(QStringLiteral("slow.tlx"), "#sleep-ms: 800\n#status: 0\n");

    bool closedDuringTheJob = false;
    int repaints = 0;
    QTimer window;
    QObject::connect(&window, &QTimer::timeout, [&repaints] { ++repaints; });
    window.start(20);
    // Fires 100 ms into a job of 800 ms, and only if events are let through during the call.
    QTimer::singleShot(100, [&] {
        context.lifetime.endBySignal();
        context.lifetime.windowClosed();
        // The engine's record of a call includes its result and status, so it is written when the
        // job is done. No such line yet means the close came while the job was running.
        closedDuringTheJob = calls().filter(QStringLiteral("printFileStat")).isEmpty();
    });
    // The close does not break off the running job, which still returns its own status.
    EXPECT_EQ(binding.printFileStat(path), 0);
    window.stop();

    EXPECT_TRUE(context.poll.closing);
    EXPECT_TRUE(closedDuringTheJob);
    // Many more ticks of 20 ms would fit into the job, and three are enough to show that events
    // kept flowing.
    EXPECT_GE(repaints, 3);
}

TEST_F(EngineFixture, SampleEngineRefusesWithoutGuiApplication)
{
    // Fonts need a GUI application; in a core-only process the demo engine fails the call
    // instead of bringing the agent down.
    context.settings.engineDll = QStringLiteral(SAMPLE_ENGINE);
    EngineBinding binding(context);
    binding.loadTolvex();
    ASSERT_TRUE(binding.engineLoaded());
    const QByteArray path = job(QStringLiteral("a.tlx"),
                                "<pdf-output=" + folder.file(QStringLiteral("a.pdf")).toLocal8Bit() + ">\n");
    // The refusal has to arrive as an ordinary engine error, and the next check makes sure that no
    // half-made output is left.
    EXPECT_THROW(binding.printFileStat(path), EngineError);
    EXPECT_FALSE(folder.exists(QStringLiteral("a.pdf")));
}

TEST_F(EngineFixture, TimeOutTimerFollowsTheSettingAndOnlyLogs)
{
    EngineBinding binding(context);
    // The setting changes under one existing binding, so the interval has to be taken from it at
    // each request and not fixed at construction.
    for (uint32_t timeout : {0u, 300u, 120000u}) {
        context.settings.engineTimeout = timeout;
        EXPECT_EQ(binding.Timer_Tolvex().interval(), static_cast<int>(timeout));
    }
    EXPECT_FALSE(binding.Timer_Tolvex().isActive()) << "the job attempt starts it, not the binding";

    context.log.setLogFile(folder.file(QStringLiteral("session.log")));
    // Called directly, so the test does not have to wait for a real time-out.
    binding.Timer_TolvexTimer();
    binding.Timer_TolvexTimer();
    const QString log = QString::fromLocal8Bit(folder.read(QStringLiteral("session.log")));
    const QRegularExpression twoTicks(QStringLiteral("^( \\*time-out \\d\\d:\\d\\d:\\d\\d\\*\r\n){2}$"));
    // Anchored at both ends, so the log must consist of exactly two time-out lines and nothing
    // else.
    EXPECT_TRUE(twoTicks.match(log).hasMatch()) << log.toStdString();
    // A time-out is only written down: it neither starts a job nor repeats one.
    EXPECT_TRUE(calls().filter(QStringLiteral("printFileStat")).isEmpty());
}
