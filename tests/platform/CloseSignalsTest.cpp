#include "platform/CloseSignals.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// Runs events until the count is reached or a generous deadline passes (a missing call
// fails the test instead of hanging it).
bool runEventsUntil(const int& count, int wanted)
{
    QDeadlineTimer deadline(10000);
    while (count < wanted && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    return count >= wanted;
}

TEST(CloseSignals, EachCloseSignalBecomesOneCallInTheEventLoop)
{
    int calls = 0;
    platform::installCloseSignals([&] { ++calls; });
    int expected = 0;
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        ASSERT_EQ(std::raise(signalNumber), 0);
        // The handler itself only notes the signal; the call comes from the event loop.
        EXPECT_EQ(calls, expected) << signalNumber;
        ++expected;
        EXPECT_TRUE(runEventsUntil(calls, expected)) << signalNumber;
    }
    platform::installCloseSignals([] {});
}

} // namespace
