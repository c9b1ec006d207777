#include "platform/FolderWatch.h"
#include "platform/FileInUse.h"

#include "TempFolder.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

namespace {

using Seen = platform::FolderWatch::Seen;

bool readable(int fd)
{
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, 0) == 1;
}

TEST(FolderWatch, AFileIsBeingWrittenFromItsCreationUntilItsWriterClosesIt)
{
    TestFolder folder;
    platform::FolderWatch watch(folder.path());
    ASSERT_TRUE(watch.active());
    EXPECT_FALSE(watch.takeArrivals());

    QFile writer(folder.file(QStringLiteral("JOB.TLX")));
    ASSERT_TRUE(writer.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    EXPECT_EQ(watch.seen(QStringLiteral("JOB.TLX")), Seen::BeingWritten) << "created, nothing written yet";
    writer.write("half");
    EXPECT_EQ(watch.seen(QStringLiteral("JOB.TLX")), Seen::BeingWritten);
    EXPECT_FALSE(watch.takeArrivals()) << "a write is no arrival";
    writer.close();
    EXPECT_TRUE(readable(watch.descriptor())) << "the close can wake a waiting poll";
    EXPECT_EQ(watch.seen(QStringLiteral("JOB.TLX")), Seen::Whole);
    EXPECT_TRUE(watch.takeArrivals());
    EXPECT_FALSE(watch.takeArrivals()) << "told once";

    ASSERT_TRUE(writer.open(QIODevice::Append | QIODevice::Unbuffered));
    writer.write("more");
    EXPECT_EQ(watch.seen(QStringLiteral("JOB.TLX")), Seen::BeingWritten) << "written again";
    writer.close();
    ASSERT_TRUE(QFile::remove(folder.file(QStringLiteral("JOB.TLX"))));
    EXPECT_EQ(watch.seen(QStringLiteral("JOB.TLX")), Seen::Nothing) << "gone";
}

TEST(FolderWatch, WhatWasThereBeforeIsUnknownAndWhatIsMovedInIsWhole)
{
    TestFolder folder;
    folder.write(QStringLiteral("OLD.TLX"), "written before the watch");
    folder.write(QStringLiteral("elsewhere/NEW.TLX"), "written beside the folder");
    platform::FolderWatch watch(folder.path());
    ASSERT_TRUE(watch.active());
    EXPECT_EQ(watch.seen(QStringLiteral("OLD.TLX")), Seen::Nothing);

    // A reader is no writer.
    QFile reader(folder.file(QStringLiteral("OLD.TLX")));
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    reader.readAll();
    reader.close();
    EXPECT_EQ(watch.seen(QStringLiteral("OLD.TLX")), Seen::Nothing);

    ASSERT_TRUE(QFile::rename(folder.file(QStringLiteral("elsewhere/NEW.TLX")),
                              folder.file(QStringLiteral("NEW.TLX"))));
    EXPECT_EQ(watch.seen(QStringLiteral("NEW.TLX")), Seen::Whole);
    EXPECT_TRUE(watch.takeArrivals());
    ASSERT_TRUE(QFile::rename(folder.file(QStringLiteral("NEW.TLX")),
                              folder.file(QStringLiteral("elsewhere/NEW.TLX"))));
    EXPECT_EQ(watch.seen(QStringLiteral("NEW.TLX")), Seen::Nothing) << "moved away";

    // Files in sub-folders are not watched.
    folder.write(QStringLiteral("elsewhere/SUB.TLX"), "x");
    EXPECT_EQ(watch.seen(QStringLiteral("SUB.TLX")), Seen::Nothing);
}

TEST(FolderWatch, NoFolderNoWatchAndAFolderThatGoesEndsIt)
{
    TestFolder folder;
    EXPECT_FALSE(platform::FolderWatch(folder.file(QStringLiteral("missing"))).active());
    EXPECT_FALSE(platform::FolderWatch(folder.write(QStringLiteral("a-file"), "x")).active());

    const QString inner = folder.file(QStringLiteral("in"));
    ASSERT_TRUE(QDir().mkpath(inner));
    platform::FolderWatch watch(inner);
    ASSERT_TRUE(watch.active());
    const int fd = watch.descriptor();
    ASSERT_TRUE(QDir(inner).removeRecursively());
    EXPECT_EQ(watch.seen(QStringLiteral("JOB.TLX")), Seen::Nothing);
    EXPECT_FALSE(watch.active());
    EXPECT_FALSE(watch.takeArrivals());
    // An ended watch keeps its descriptor, with nothing left to read: a poll woken by it would
    // otherwise spin, or wait on whatever file took its number.
    EXPECT_EQ(watch.descriptor(), fd);
    EXPECT_FALSE(readable(fd));
}

// The system's limit of events waiting for one watch; 0 when it cannot be read.
int queuedEventsLimit()
{
    QFile limit(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
    return limit.open(QIODevice::ReadOnly) ? limit.readAll().trimmed().toInt() : 0;
}

// More events at once than the system queues for the watch: the lost ones count as an arrival
// (a file may have come unseen), what the watch knew of files being written is dropped (their
// writers may have closed them unseen, and a file would stay "being written" for good), and the
// watch goes on seeing what comes after.
TEST(FolderWatch, AQueueThatOverflowedIsAnArrivalAndForgetsWhatWasBeingWritten)
{
    const int limit = queuedEventsLimit();
    if (limit <= 0 || limit > 200000)
        GTEST_SKIP() << "the event queue's limit (" << limit << ") is unknown or too large to fill here";
    TestFolder folder;
    platform::FolderWatch watch(folder.path());
    ASSERT_TRUE(watch.active());
    QFile writer(folder.file(QStringLiteral("JOB.TLX")));
    ASSERT_TRUE(writer.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    ASSERT_EQ(watch.seen(QStringLiteral("JOB.TLX")), Seen::BeingWritten);

    // Writes that take turns between two files are events of their own (one file's writes in a
    // row would be told once): the queue fills with writes alone, no arrival among them.
    QFile first(folder.file(QStringLiteral("first")));
    QFile second(folder.file(QStringLiteral("second")));
    ASSERT_TRUE(first.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    ASSERT_TRUE(second.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    for (int i = 0; i < limit / 2 + 64; ++i) {
        first.write("x");
        second.write("x");
    }
    writer.write("the rest");
    writer.close(); // lost with the overflow

    EXPECT_TRUE(watch.takeArrivals());
    EXPECT_EQ(watch.seen(QStringLiteral("JOB.TLX")), Seen::Nothing) << "still known as being written";
    EXPECT_TRUE(watch.active());
    EXPECT_FALSE(readable(watch.descriptor())) << "the overflow was read";

    folder.write(QStringLiteral("NEW.TLX"), "after the overflow");
    EXPECT_EQ(watch.seen(QStringLiteral("NEW.TLX")), Seen::Whole);
    EXPECT_TRUE(watch.takeArrivals());
}

TEST(FileChange, AFreshFileChangedAMomentAgoAndAMissingOneIsUnknown)
{
    TestFolder folder;
    const qint64 since = platform::msSinceChange(folder.write(QStringLiteral("JOB.TLX"), "x"));
    EXPECT_GE(since, 0);
    EXPECT_LT(since, 60000);
    EXPECT_EQ(platform::msSinceChange(folder.file(QStringLiteral("missing"))), -1);
}

} // namespace
