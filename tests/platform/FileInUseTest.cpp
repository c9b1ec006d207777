#include "platform/FileInUse.h"
#include "platform/CloseSignals.h"

#include "TempFolder.h"

#include <QFile>
#include <QProcess>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// A second program that holds the file open ("3>>" for writing, "3<" for reading) until it
// is ended; start() returns once the descriptor is open.
class Holder {
public:
    bool start(const QString& path, const char* redirection)
    {
        m_process.setProgram(QStringLiteral("/bin/sh"));
        m_process.setArguments(
            {QStringLiteral("-c"),
             QStringLiteral("exec 3%1\"$1\"; echo ready; exec sleep 300").arg(QLatin1String(redirection)),
             QStringLiteral("holder"), path});
        m_process.start();
        if (!m_process.waitForStarted())
            return false;
        while (!m_process.readAllStandardOutput().contains("ready")) {
            if (!m_process.waitForReadyRead())
                return false;
        }
        return true;
    }
    void stop()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    ~Holder()
    {
        if (m_process.state() != QProcess::NotRunning)
            stop();
    }

private:
    QProcess m_process;
};

struct Way {
    const char* name;
    bool (*inUse)(const QString&);
};
const Way Ways[] = {{"lease", platform::isFileInUse}, {"proc", platform::hasOpenWriter}};

TEST(FileInUse, MissingClosedAndFolderAreNotInUse)
{
    TestFolder folder;
    const QString file = folder.write(QStringLiteral("job.tlx"), "data");
    for (const Way& way : Ways) {
        EXPECT_FALSE(way.inUse(folder.file(QStringLiteral("missing.tlx")))) << way.name;
        EXPECT_FALSE(way.inUse(file)) << way.name;
        EXPECT_FALSE(way.inUse(folder.path())) << way.name;
        EXPECT_FALSE(way.inUse(QString())) << way.name;
    }
}

TEST(FileInUse, AnotherProgramWritingHoldsTheFile)
{
    TestFolder folder;
    const QString file = folder.write(QStringLiteral("job.tlx"), "data");
    const QString other = folder.write(QStringLiteral("other.tlx"), "data");
    Holder writer;
    ASSERT_TRUE(writer.start(file, ">>"));
    for (const Way& way : Ways) {
        EXPECT_TRUE(way.inUse(file)) << way.name;
        EXPECT_FALSE(way.inUse(other)) << way.name;
    }
    writer.stop();
    for (const Way& way : Ways)
        EXPECT_FALSE(way.inUse(file)) << way.name;
    // The test itself leaves the file as it was.
    EXPECT_EQ(folder.read(QStringLiteral("job.tlx")), QByteArray("data"));
}

TEST(FileInUse, AReaderDoesNotHoldTheFile)
{
    TestFolder folder;
    const QString file = folder.write(QStringLiteral("job.tlx"), "data");
    Holder reader;
    ASSERT_TRUE(reader.start(file, "<"));
    for (const Way& way : Ways)
        EXPECT_FALSE(way.inUse(file)) << way.name;
}

TEST(FileInUse, AWriterInThisProcessCountsToo)
{
    TestFolder folder;
    const QString file = folder.write(QStringLiteral("job.tlx"), "data");
    QFile writer(file);
    ASSERT_TRUE(writer.open(QIODevice::ReadWrite));
    for (const Way& way : Ways)
        EXPECT_TRUE(way.inUse(file)) << way.name;
    writer.close();
    for (const Way& way : Ways)
        EXPECT_FALSE(way.inUse(file)) << way.name;
}

// The job the agent already holds open is tested on its descriptor: the same answers, and
// the agent's own read-only descriptor holds nothing.
TEST(FileInUse, AHeldDescriptorAnswersAsTheName)
{
    TestFolder folder;
    const QString file = folder.write(QStringLiteral("job.tlx"), "data");
    const int held = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    EXPECT_EQ(platform::openWritersOfHeld(held, false), platform::OpenWriters::None);
    {
        Holder reader;
        ASSERT_TRUE(reader.start(file, "<"));
        EXPECT_EQ(platform::openWritersOfHeld(held, false), platform::OpenWriters::None);
    }
    Holder writer;
    ASSERT_TRUE(writer.start(file, ">>"));
    EXPECT_EQ(platform::openWritersOfHeld(held, false), platform::OpenWriters::Some);
    EXPECT_EQ(platform::openWritersOfHeld(held, true), platform::OpenWriters::Some);
    writer.stop();
    EXPECT_EQ(platform::openWritersOfHeld(held, true), platform::OpenWriters::None);
    ::close(held);
    EXPECT_EQ(platform::openWritersOfHeld(-1, true), platform::OpenWriters::None);
}

// The in-use test takes leases, and a lease broken by a writer raises SIGIO, which ends a
// process by default: the test itself must make the signal harmless, whoever calls it.
TEST(FileInUse, LeaseBreakSignalDoesNotEndTheProcess)
{
    TestFolder folder;
    const QString file = folder.write(QStringLiteral("job.tlx"), "job");
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process: nothing has run before
    // An ignored signal stays ignored in the fresh process: earlier tests of this process may
    // have made it so.
    struct sigaction earlier {};
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    ::sigaction(SIGIO, &standard, &earlier);
    EXPECT_EXIT(
        {
            struct sigaction before {};
            ::sigaction(SIGIO, nullptr, &before);
            if (before.sa_handler != SIG_DFL)
                std::_Exit(3);
            if (platform::isFileInUse(file))
                std::_Exit(4);
            std::raise(SIGIO);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    ::sigaction(SIGIO, &earlier, nullptr);
}

} // namespace
