// The input folder's watch wakes the poll early; the interval stays for what it cannot see.
#include "PollingHarness.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>
#include <functional>

namespace {

// Runs the event loop until the condition holds or the time is up; answers the condition.
bool runEventsUntil(const std::function<bool()>& condition, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!condition() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return condition();
}

// A poll interval no test waits for: whatever is taken within seconds was woken by the watch.
constexpr uint32_t LongInterval = 60000;
constexpr int WakeWithinMs = 5000;

class ArrivalWakeHarness : public PollingHarness {
protected:
    ArrivalWakeHarness()
    {
        context.poll.savedInterval = LongInterval;
        EXPECT_TRUE(context.inUseTest.watchFolder(drop.dir()));
    }
};

} // namespace

TEST_F(ArrivalWakeHarness, AFileWrittenWhileThePollWaitsIsTakenLongBeforeTheInterval)
{
    pass(); // empty: the next tick is a minute away
    ASSERT_EQ(cycle.Timer1().interval(), int(LongInterval));
    dropJob(QStringLiteral("late.tlx"));

    EXPECT_TRUE(runEventsUntil([&] { return printedNames() == QStringList({"late.tlx"}); }, WakeWithinMs));
    EXPECT_TRUE(dropFolderNames().isEmpty());
    // The early pass re-armed the timer at the poll interval, which the wake never changed.
    EXPECT_EQ(cycle.Timer1().interval(), int(LongInterval));
    EXPECT_TRUE(cycle.Timer1().isActive());
}

TEST_F(ArrivalWakeHarness, AFileThatArrivesDuringAPassIsTakenByTheNextPassAtOnce)
{
    dropJob(QStringLiteral("a.tlx"));
    // b.tlx arrives while a.tlx is being handled, after the listing: this pass cannot see it.
    bool written = false;
    context.pumpEvents = [&] {
        if (context.poll.passRunning && !written && view.statusFile() == QLatin1String("a.tlx")) {
            written = true;
            dropJob(QStringLiteral("b.tlx"));
        }
        // The pass's own event pumping: the watch may be read now, but never starts a pass.
        QCoreApplication::processEvents();
    };
    pass();
    ASSERT_TRUE(written);
    ASSERT_EQ(printedNames(), QStringList({"a.tlx"}));
    ASSERT_EQ(view.statusHistory.filter(QStringLiteral("Processing files in ")).size(), 1);

    EXPECT_TRUE(runEventsUntil([&] { return printedNames().size() == 2; }, WakeWithinMs));
    EXPECT_EQ(printedNames(), QStringList({"a.tlx", "b.tlx"}));
    // One pass at a time: each one's waiting text before the next one's start.
    QStringList starts;
    for (const QString& status : view.statusHistory)
        if (status.startsWith(QLatin1String("Processing files in ")) ||
            status.startsWith(QLatin1String("Waiting...")))
            starts << status.left(7);
    EXPECT_EQ(starts, QStringList({"Process", "Waiting", "Process", "Waiting"}));
}

TEST_F(ArrivalWakeHarness, AHeldTimerStaysHeldWhenAFileArrives)
{
    pass();
    cycle.timer().hold(); // a close is being decided
    dropJob(QStringLiteral("held.tlx"));

    runEventsUntil([] { return false; }, 300);
    EXPECT_TRUE(printedNames().isEmpty());
    EXPECT_FALSE(cycle.Timer1().isActive());

    // Let go again, the timer keeps its interval: the arrival it held back is not replayed.
    cycle.timer().releaseHold();
    EXPECT_EQ(cycle.Timer1().interval(), int(LongInterval));
}

TEST_F(ArrivalWakeHarness, AFolderReplacedUnderItsNameLeavesThePollToItsInterval)
{
    pass();
    // The watch stays on the folder that went; the new one under the name is the interval's.
    ASSERT_TRUE(QDir(drop.dir()).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(drop.dir()));
    dropJob(QStringLiteral("after.tlx"));
    runEventsUntil([] { return false; }, 300);
    EXPECT_TRUE(printedNames().isEmpty());
    EXPECT_TRUE(cycle.Timer1().isActive());
    EXPECT_EQ(cycle.Timer1().interval(), int(LongInterval));

    pass(); // the interval's tick
    EXPECT_EQ(printedNames(), QStringList({"after.tlx"}));
}

namespace {

struct FolderChange {
    const char* name;
    void (*change)(const QString& folder); // the input folder goes, and a folder stands under the name again
};

const FolderChange FolderChanges[] = {
    {"RemovedAndMadeAgain",
     [](const QString& folder) {
         QDir(folder).removeRecursively();
         QDir().mkpath(folder);
     }},
    {"MovedAwayAndAnotherPutThere",
     [](const QString& folder) {
         const QString aside = QDir::cleanPath(folder) + QStringLiteral(".old");
         QDir().rename(QDir::cleanPath(folder), aside);
         QDir().mkpath(folder);
         QDir(aside).removeRecursively(); // the watch heard of the move first
     }},
};

class FolderUnderTheNameAgain : public ArrivalWakeHarness,
                                public ::testing::WithParamInterface<FolderChange> {};

} // namespace

// The watch ends with its folder; the pass that finds the new folder under the name watches it,
// so files that arrive there later are taken as they come, not at the interval, and the in-use
// test has its witness back.
TEST_P(FolderUnderTheNameAgain, IsWatchedFromThePassThatFindsIt)
{
    pass();
    GetParam().change(drop.dir());
    dropJob(QStringLiteral("after.tlx"));
    runEventsUntil([] { return false; }, 300);
    ASSERT_TRUE(printedNames().isEmpty()) << "woken by a watch on a folder that went";

    pass(); // the interval's tick
    ASSERT_EQ(printedNames(), QStringList({"after.tlx"}));
    ASSERT_NE(context.inUseTest.watch(), nullptr);
    EXPECT_TRUE(context.inUseTest.watch()->active());

    dropJob(QStringLiteral("later.tlx"));
    EXPECT_TRUE(runEventsUntil(
        [&] {
            return printedNames() == QStringList({"after.tlx", "later.tlx"});
        },
        WakeWithinMs));
    EXPECT_EQ(cycle.Timer1().interval(), int(LongInterval));
}

INSTANTIATE_TEST_SUITE_P(Ways, FolderUnderTheNameAgain, ::testing::ValuesIn(FolderChanges),
                         [](const auto& info) { return std::string(info.param.name); });
