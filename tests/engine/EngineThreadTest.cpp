// The engine thread: one call at a time, off the window thread, failures carried back.
#include "engine/EngineThread.h"

#include <QThread>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>

TEST(EngineThread, CallsRunOffTheWindowThreadInOrder)
{
    EngineThread engine;
    QList<int> order;
    QThread* where = nullptr;
    for (int i = 0; i < 3; ++i)
        engine.run([&order, &where, i] {
            order << i;
            where = QThread::currentThread();
        });
    EXPECT_EQ(order, QList<int>({0, 1, 2}));
    EXPECT_NE(where, QThread::currentThread());
    EXPECT_EQ(engine.call<int>([] { return 41 + 1; }), 42);
}

TEST(EngineThread, ExceptionReachesTheCaller)
{
    EngineThread engine;
    EXPECT_THROW(engine.run([] { throw std::runtime_error("engine failed"); }), std::runtime_error);
    EXPECT_EQ(engine.call<int>([] { return 1; }), 1) << "the thread survives a failure";
}

TEST(EngineThread, CallMadeWhileAnotherWaitsIsServedAfterIt)
{
    // A window event during a slow call asks for a second call: the engine takes it only
    // after the first one, never both at once.
    EngineThread engine;
    std::atomic<bool> secondAsked{false};
    std::atomic<bool> firstRunning{false};
    bool secondOverlapped = true;
    bool secondDone = false;
    QTimer::singleShot(0, [&] {
        secondAsked = true;
        engine.run([&] { secondOverlapped = firstRunning.load(); });
        secondDone = true;
    });
    engine.run([&] {
        firstRunning = true;
        // Holds the engine until the window thread has asked for the second call.
        for (int i = 0; i < 1000 && !secondAsked; ++i)
            QThread::msleep(10);
        firstRunning = false;
    });
    EXPECT_TRUE(secondAsked.load());
    EXPECT_TRUE(secondDone);
    EXPECT_FALSE(secondOverlapped);
}

TEST(EngineThread, WaitWithoutEventsStillCompletes)
{
    EngineThread engine;
    int timerRuns = 0;
    QTimer::singleShot(0, [&timerRuns] { ++timerRuns; });
    engine.run([] { QThread::msleep(20); }, false);
    EXPECT_EQ(timerRuns, 0) << "no event ran during a wait without events";
}
