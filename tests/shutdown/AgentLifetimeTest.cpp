// The agent's way out: stages only move forward, except a close question answered No.
#include "AgentLifetime.h"

#include <gtest/gtest.h>

namespace {

struct Lifetime : ::testing::Test {
    bool closeRequested = false;
    bool closing = false;
    int endCalls = 0;
    // Bound to the two flags above rather than copying them, as the tests read closeRequested and
    // closing after each call; both have to be declared before it.
    AgentLifetime lifetime{closeRequested, closing};
    Lifetime()
    {
        lifetime.onEndRequested = [this] { ++endCalls; };
    }
};

TEST_F(Lifetime, ANoAnswerGoesBackToRunningButNothingLaterIsUndone)
{
    lifetime.closeAgreed();
    EXPECT_TRUE(closeRequested);
    lifetime.closeCancelled();
    EXPECT_FALSE(closeRequested);
    EXPECT_EQ(lifetime.stage(), AgentLifetime::Stage::Running);

    lifetime.windowClosed();
    lifetime.closeCancelled(); // a late answer to a question the window outlived
    EXPECT_TRUE(closing);
    EXPECT_EQ(lifetime.stage(), AgentLifetime::Stage::WindowClosed);
    // Agreeing again must not pull the stage back either: WindowClosed stays, as it did after the
    // late cancel.
    lifetime.closeAgreed();
    EXPECT_EQ(lifetime.stage(), AgentLifetime::Stage::WindowClosed);
}

TEST_F(Lifetime, TheWindowClosesOnceForWhatWaitsOutside)
{
    int closedCalls = 0;
    lifetime.onWindowClosed = [&] {
        ++closedCalls;
        // Checked inside the callback, so closing has to be set before onWindowClosed runs;
        // setting it afterwards would fail here.
        EXPECT_TRUE(closing) << "the cycle already knows when the waits give up";
    };
    lifetime.closeAgreed();
    EXPECT_EQ(closedCalls, 0) << "an agreed close still lets the current step finish";
    lifetime.windowClosed();
    lifetime.windowClosed();
    EXPECT_EQ(closedCalls, 1);
}

TEST_F(Lifetime, TheEndIsAskedForOnceAndTheEventLoopLeftOnce)
{
    EXPECT_FALSE(lifetime.leaveEventLoop()) << "nothing asked the agent to end";
    lifetime.requestEnd();
    lifetime.requestEnd();
    EXPECT_EQ(endCalls, 1);
    EXPECT_TRUE(lifetime.endRequested());
    // The first call after a requested end returns true and uses it up, so the next returns false,
    // while endRequested() stays true.
    EXPECT_TRUE(lifetime.leaveEventLoop());
    EXPECT_FALSE(lifetime.leaveEventLoop());
    EXPECT_TRUE(lifetime.endRequested());
}

TEST_F(Lifetime, ARestartAndASignalAgreeTheCloseAndSaySo)
{
    lifetime.restartHandedOver();
    EXPECT_TRUE(closeRequested);
    EXPECT_TRUE(lifetime.handedOver());
    EXPECT_FALSE(lifetime.endedBySignal());

    // A second lifetime with its own flags, since the first already counts as handed over.
    bool otherRequested = false, otherClosing = false;
    AgentLifetime signalled(otherRequested, otherClosing);
    signalled.endBySignal();
    EXPECT_TRUE(otherRequested);
    EXPECT_TRUE(signalled.endedBySignal());
    EXPECT_FALSE(signalled.handedOver());
}

} // namespace
