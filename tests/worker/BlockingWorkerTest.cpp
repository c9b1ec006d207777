// The blocking worker behind the engine thread and the FTP thread: one call at a time, off
// the window thread, failures carried back, and the two ways of waiting.
#include "worker/BlockingWorker.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <stdexcept>

using Wait = BlockingWorker::Wait;
using namespace std::chrono_literals;

TEST(BlockingWorker, CallsRunOffTheWindowThreadInOrder)
{
    BlockingWorker worker(QStringLiteral("engine"));
    QList<int> order;
    QThread* where = nullptr;
    for (int i = 0; i < 3; ++i)
        worker.run(
            [&order, &where, i] {
                order << i;
                where = QThread::currentThread();
            },
            Wait::RunningEvents);
    EXPECT_EQ(order, QList<int>({0, 1, 2}));
    EXPECT_NE(where, QThread::currentThread());
    EXPECT_EQ(where->objectName(), QStringLiteral("engine"));
    EXPECT_EQ(worker.call<int>([] { return 41 + 1; }, Wait::RunningEvents), 42);
}

TEST(BlockingWorker, ExceptionReachesTheCallerInBothWaits)
{
    BlockingWorker worker(QStringLiteral("ftp"));
    for (const Wait wait : {Wait::RunningEvents, Wait::WithoutEvents}) {
        EXPECT_THROW(worker.run([] { throw std::runtime_error("engine failed"); }, wait), std::runtime_error);
        EXPECT_EQ(worker.call<int>([] { return 1; }, wait), 1) << "the thread survives a failure";
    }
}

TEST(BlockingWorker, CallMadeWhileAnotherWaitsIsServedAfterIt)
{
    // A window event during a slow call asks for a second call: the worker takes it only
    // after the first one, never both at once.
    BlockingWorker worker(QStringLiteral("engine"));
    std::atomic<bool> secondAsked{false};
    std::atomic<bool> firstRunning{false};
    bool secondOverlapped = true;
    bool secondDone = false;
    QTimer::singleShot(0, [&] {
        secondAsked = true;
        worker.run([&] { secondOverlapped = firstRunning.load(); }, Wait::RunningEvents);
        secondDone = true;
    });
    worker.run(
        [&] {
            firstRunning = true;
            // Holds the worker until the window thread has asked for the second call.
            for (int i = 0; i < 1000 && !secondAsked; ++i)
                QThread::msleep(10);
            firstRunning = false;
        },
        Wait::RunningEvents);
    EXPECT_TRUE(secondAsked.load());
    EXPECT_TRUE(secondDone);
    EXPECT_FALSE(secondOverlapped);
}

TEST(BlockingWorker, WaitRunningEventsKeepsTimersRunning)
{
    BlockingWorker worker(QStringLiteral("ftp"));
    std::atomic<int> timerRuns{0};
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&timerRuns] { ++timerRuns; });
    timer.start(5);
    // The call ends only once the window thread's timer has ticked a few times.
    worker.run(
        [&timerRuns] {
            for (int i = 0; i < 1000 && timerRuns < 3; ++i)
                QThread::msleep(5);
        },
        Wait::RunningEvents);
    EXPECT_GE(timerRuns.load(), 3);
}

TEST(BlockingWorker, WaitWithoutEventsStillCompletes)
{
    BlockingWorker worker(QStringLiteral("engine"));
    int timerRuns = 0;
    QTimer::singleShot(0, [&timerRuns] { ++timerRuns; });
    worker.run([] { QThread::msleep(20); }, Wait::WithoutEvents);
    EXPECT_EQ(timerRuns, 0) << "no event ran during a wait without events";
}

TEST(BlockingWorker, QuickCallIsWaitedForWithoutTheEventLoop)
{
    // A call that ends within the quick wait (here long enough for any scheduler) comes back
    // without a round of the event loop: what is posted meanwhile waits for the next one.
    BlockingWorker worker(QStringLiteral("engine"));
    worker.setQuickWait(10s);
    int posted = 0;
    QTimer::singleShot(0, [&posted] { ++posted; });
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&posted] { ++posted; }, Qt::QueuedConnection);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(worker.call<int>([i] { return i; }, Wait::RunningEvents), i);
    EXPECT_EQ(posted, 0) << "an event ran during a quick call";
    EXPECT_EQ(worker.eventLoopWaits(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(posted, 2) << "the posted events were there to be run";
}

TEST(BlockingWorker, QuickCallsByDefaultMostlyStayOutOfTheEventLoop)
{
    // With the default quick wait a call that returns at once is seen done before the wait
    // goes on into the loop; a busy machine may delay the worker past it now and then.
    BlockingWorker worker(QStringLiteral("engine"));
    constexpr int calls = 200;
    for (int i = 0; i < calls; ++i)
        worker.run([] {}, Wait::RunningEvents);
    EXPECT_LT(worker.eventLoopWaits(), calls / 2);
}

TEST(BlockingWorker, SlowCallLetsEventsRunOnceTheQuickWaitIsOver)
{
    BlockingWorker worker(QStringLiteral("engine"));
    worker.setQuickWait(1ms);
    std::atomic<bool> eventRan{false};
    bool ranDuringTheCall = false;
    QTimer::singleShot(20, [&eventRan] { eventRan = true; });
    worker.run(
        [&] {
            // Holds the worker until the window thread has run its timer, for 5 s at most.
            for (int i = 0; i < 500 && !eventRan; ++i)
                QThread::msleep(10);
            ranDuringTheCall = eventRan;
        },
        Wait::RunningEvents);
    EXPECT_TRUE(ranDuringTheCall);
    EXPECT_EQ(worker.eventLoopWaits(), 1);
}

// A call started without waiting runs while the asker goes on; finishing it returns its end
// and raises its failure, and a call run meanwhile is served after it.
TEST(BlockingWorker, StartedCallRunsWhileTheAskerGoesOn)
{
    BlockingWorker worker(QStringLiteral("ftp"));
    std::atomic<bool> release{false};
    std::atomic<bool> firstDone{false};
    BlockingWorker::Started started = worker.start([&] {
        while (!release)
            QThread::usleep(100);
        firstDone = true;
    });
    EXPECT_TRUE(started.asked());
    EXPECT_FALSE(firstDone) << "the asker did not wait";
    EXPECT_FALSE(started.done());
    release = true;
    bool afterFirst = false;
    worker.run([&] { afterFirst = firstDone.load(); }, Wait::RunningEvents);
    EXPECT_TRUE(afterFirst) << "served in the order asked";
    EXPECT_TRUE(started.done());
    worker.finish(started, Wait::RunningEvents);
    EXPECT_FALSE(started.asked()) << "the handle is spent";
    worker.finish(started, Wait::RunningEvents); // nothing left to wait for

    BlockingWorker::Started failing = worker.start([] { throw std::runtime_error("download failed"); });
    EXPECT_THROW(worker.finish(failing, Wait::WithoutEvents), std::runtime_error);
}
