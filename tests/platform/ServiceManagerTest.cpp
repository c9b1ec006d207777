/*
 * Checks what reaches a service manager through the socket named in NOTIFY_SOCKET, and the ping
 * interval worked out from WATCHDOG_USEC and WATCHDOG_PID. Both depend on environment variables,
 * so the tests set or clear the ones they need before each call. A socket in the temporary folder
 * plays the manager, and each message is read back before the next one is sent.
 */
#include "platform/ServiceManager.h"

#include "EnvironmentGuard.h"
#include "NotifySocket.h"
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

class ServiceManager : public ::testing::Test {
protected:
    EnvironmentGuard environment{"NOTIFY_SOCKET", "WATCHDOG_USEC", "WATCHDOG_PID"};
    TestFolder folder;
};

TEST_F(ServiceManager, WithoutAManagerNothingIsSent)
{
    qunsetenv("NOTIFY_SOCKET");
    EXPECT_FALSE(platform::notifyReady(QStringLiteral("Waiting")));
    EXPECT_FALSE(platform::notifyStatus(QStringLiteral("Waiting")));
    EXPECT_FALSE(platform::notifyStopping());
    EXPECT_FALSE(platform::notifyWatchdog());
}

TEST_F(ServiceManager, MessagesReachTheManagersSocket)
{
    NotifySocket manager(folder.file(QStringLiteral("notify")));
    ASSERT_TRUE(manager.isOpen());
    qputenv("NOTIFY_SOCKET", manager.path());

    EXPECT_TRUE(platform::notifyReady(QStringLiteral("Waiting for files")));
    EXPECT_EQ(manager.next(), "READY=1\nSTATUS=Waiting for files");
    // An empty status leaves the STATUS field out altogether, instead of sending one without text.
    EXPECT_TRUE(platform::notifyReady(QString()));
    EXPECT_EQ(manager.next(), "READY=1");
    // A line break in a status would start a field of its own: the status stops at it.
    EXPECT_TRUE(platform::notifyStatus(QStringLiteral("Lost connection\r\nWATCHDOG=1")));
    EXPECT_EQ(manager.next(), "STATUS=Lost connection");
    EXPECT_TRUE(platform::notifyWatchdog());
    EXPECT_EQ(manager.next(), "WATCHDOG=1");
    EXPECT_TRUE(platform::notifyStopping());
    EXPECT_EQ(manager.next(), "STOPPING=1");
}

TEST_F(ServiceManager, WatchdogPingsAtHalfTheManagersTimeOut)
{
    qunsetenv("WATCHDOG_PID");
    qunsetenv("WATCHDOG_USEC");
    EXPECT_EQ(platform::watchdogPingIntervalMs(), 0);
    // The variable counts microseconds, the interval milliseconds: 30000000 is 30000 ms, and half
    // of that is 15000.
    qputenv("WATCHDOG_USEC", "30000000");
    EXPECT_EQ(platform::watchdogPingIntervalMs(), 15000);
    qputenv("WATCHDOG_PID", QByteArray::number(qint64(::getpid())));
    EXPECT_EQ(platform::watchdogPingIntervalMs(), 15000);
    // A watchdog meant for another process (the parent that started this one) is not ours.
    qputenv("WATCHDOG_PID", QByteArray::number(qint64(::getppid())));
    EXPECT_EQ(platform::watchdogPingIntervalMs(), 0);
}

} // namespace
