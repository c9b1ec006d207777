// Opening a document with its associated program through the real launcher and a stand-in opener.
#include "pipeline/AssociatedProgram.h"
#include "restart/QProcessLauncher.h"

#include "RecordingMessages.h"
#include "TempFolder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// A real opener program, first on PATH for the duration of one test.
class AssociatedProgramTest : public ::testing::Test {
protected:
    // PATH belongs to the whole process, and installOpener() changes it, so the old value is kept
    // to be put back after the test.
    void SetUp() override { m_savedPath = qgetenv("PATH"); }
    void TearDown() override { qputenv("PATH", m_savedPath); }

    // Writes a script named "xdg-open" and makes PATH lead to it. An executable opener is put in
    // front of the saved PATH, so it is found first while the script can still call programs such
    // as sleep.
    void installOpener(const QByteArray& script, bool executable = true)
    {
        // "@BIN@" in the script names the folder of the opener, where it leaves its records.
        const QString path = m_bin.write(
            QStringLiteral("xdg-open"), QByteArray(script).replace("@BIN@", QFile::encodeName(m_bin.path())));
        // setPermissions() replaces the whole set of rights, so read and write have to be named as
        // well. Without ExeOwner the file is there but cannot be run.
        QFile::setPermissions(path, executable ? QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner
                                               : QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // Without a working opener only the test folder is searched, so none of the system's
        // is found.
        qputenv("PATH", executable ? QFile::encodeName(m_bin.path()) + ':' + m_savedPath
                                   : QFile::encodeName(m_bin.path()));
    }

    // Returns the lines of a record the script left. Empty lines are dropped, so the newline at
    // the end adds no entry, but an empty argument would not show up either.
    QStringList recorded(const QString& name) const
    {
        return QString::fromUtf8(m_bin.read(name)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    TestFolder m_bin;
    TestFolder m_work;
    RecordingMessages m_messages;
    QProcessLauncher m_launcher;
    QByteArray m_savedPath;
};

TEST_F(AssociatedProgramTest, OpensTheFileWithItsParameterInTheFolder)
{
    installOpener("#!/bin/sh\n"
                  "here=@BIN@\n"
                  "printf '%s\\n' \"$@\" > \"$here/args\"\n"
                  "pwd > \"$here/cwd\"\n");
    // The blank in the name tests that the path stays one argument.
    const QString document = m_work.write(QStringLiteral("my report.pdf"), "x");
    int pumps = 0;
    const int result = ShellExecute_AndWait(m_launcher, SpoolPath(document), QStringLiteral("--page 2"),
                                            SpoolPath(m_work.path()), -1, m_messages, [&] { ++pumps; });
    EXPECT_EQ(result, 0);
    // The script writes one line per argument, so "--page 2" arriving as one entry means that the
    // parameter was not split at its blank.
    EXPECT_EQ(recorded(QStringLiteral("args")), (QStringList{document, QStringLiteral("--page 2")}));
    // The folder may lie behind a symbolic link, which pwd can resolve, so the comparison uses the
    // canonical path.
    EXPECT_EQ(recorded(QStringLiteral("cwd")), QStringList{QFileInfo(m_work.path()).canonicalFilePath()});
    EXPECT_TRUE(m_messages.texts.isEmpty());
    // The wait has to pump at least once, or the agent's events would stand still while the
    // program runs.
    EXPECT_GE(pumps, 1);
}

TEST_F(AssociatedProgramTest, EmptyParametersAndFolderAreLeftOut)
{
    // Records the number of arguments first, because recorded() would hide an empty one.
    installOpener("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > @BIN@/args\n");
    const QString document = m_work.write(QStringLiteral("a.txt"), "x");
    EXPECT_EQ(
        ShellExecute_AndWait(m_launcher, SpoolPath(document), QString(), SpoolPath(), 1, m_messages, {}), 0);
    // Had the empty parameter been passed on, the count would be "2".
    EXPECT_EQ(recorded(QStringLiteral("args")), (QStringList{QStringLiteral("1"), document}));
}

TEST_F(AssociatedProgramTest, WaitsForTheProgramWhileEventsRun)
{
    // The opener ends only once the waiting side has pumped three times.
    installOpener("#!/bin/sh\n"
                  "here=@BIN@\n"
                  "while [ ! -e \"$here/release\" ]; do sleep 0.02; done\n"
                  "echo done > \"$here/finished\"\n");
    const QString document = m_work.write(QStringLiteral("a.txt"), "x");
    int pumps = 0;
    const int result =
        ShellExecute_AndWait(m_launcher, SpoolPath(document), QString(), SpoolPath(), -1, m_messages, [&] {
            // The script loops until this file appears, so a wait that blocked without pumping
            // would never return.
            if (++pumps == 3)
                m_bin.write(QStringLiteral("release"), "go");
        });
    EXPECT_EQ(result, 0);
    EXPECT_GE(pumps, 3);
    // Writing this file is the last step of the script, so finding it right after the call shows
    // that the wait lasted to the end.
    EXPECT_TRUE(m_bin.exists(QStringLiteral("finished")));
}

TEST_F(AssociatedProgramTest, AnEndingAgentStopsWaitingAndLeavesTheProgramRunning)
{
    installOpener("#!/bin/sh\n"
                  "here=@BIN@\n"
                  "while [ ! -e \"$here/release\" ]; do sleep 0.02; done\n"
                  "echo done > \"$here/finished\"\n");
    const QString document = m_work.write(QStringLiteral("a.txt"), "x");
    int pumps = 0;
    // The last function is asked whether to give up the wait; it says yes from the second pump on.
    const int result = ShellExecute_AndWait(
        m_launcher, SpoolPath(document), QString(), SpoolPath(), -1, m_messages, [&] { ++pumps; },
        [&] { return pumps >= 2; });
    // Giving up is no failure: the program was started, so the result is the same 0 as after a
    // normal end.
    EXPECT_EQ(result, 0);
    // Exactly two: once the answer is yes, no further pump follows.
    EXPECT_EQ(pumps, 2);
    EXPECT_FALSE(m_bin.exists(QStringLiteral("finished")));

    // Still alive: once released it finishes its own work.
    m_bin.write(QStringLiteral("release"), "go");
    // An upper bound of 20 seconds; the loop ends as soon as the file appears.
    QDeadlineTimer deadline(20000);
    while (!m_bin.exists(QStringLiteral("finished")) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // processEvents() does not carry out deleteLater() requests, so they are sent here, before the
    // fixture goes away.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(m_bin.exists(QStringLiteral("finished")));
}

TEST_F(AssociatedProgramTest, AnOpenerThatReadsItsInputGetsEndOfFileAtOnce)
{
    // Input that never comes would hold the agent's wait for good; no one is there to type.
    installOpener("#!/bin/sh\n"
                  "here=@BIN@\n"
                  "read answer\n"
                  "echo \"read: $answer\" > \"$here/finished\"\n");
    const QString document = m_work.write(QStringLiteral("a.txt"), "x");
    constexpr int giveUpAfter = 200; // pumps, about ten seconds
    int pumps = 0;
    // The stop function turns an endless wait into a failed test instead of a blocked one.
    const int result = ShellExecute_AndWait(
        m_launcher, SpoolPath(document), QString(), SpoolPath(), -1, m_messages, [&] { ++pumps; },
        [&] { return pumps >= giveUpAfter; });
    EXPECT_EQ(result, 0);
    // The result is 0 whether the program ended or the wait was given up, so the number of pumps
    // has to tell the two apart.
    EXPECT_LT(pumps, giveUpAfter);
    // At end of file the shell's read leaves the variable empty, so nothing follows "read: ".
    EXPECT_EQ(recorded(QStringLiteral("finished")), QStringList{QStringLiteral("read: ")});
}

TEST_F(AssociatedProgramTest, NoOpenerIsReportedToTheOperator)
{
    installOpener("#!/bin/sh\nexit 0\n", false); // present but not a program
    const QString document = m_work.file(QStringLiteral("a.txt"));
    EXPECT_EQ(
        ShellExecute_AndWait(m_launcher, SpoolPath(document), QString(), SpoolPath(), -1, m_messages, {}),
        -1);
    ASSERT_EQ(m_messages.texts.size(), 1);
    EXPECT_TRUE(m_messages.texts[0].startsWith(document + QStringLiteral("\n")));
    // Some reason must follow the path and its newline; the wording is not checked.
    EXPECT_GT(m_messages.texts[0].size(), document.size() + 1);
    EXPECT_EQ(m_messages.flagList[0], MessageFlags::Ok);
}

TEST_F(AssociatedProgramTest, AnOpenerThatCannotStartIsReported)
{
    // This opener is executable and found on PATH, but its interpreter does not exist. The failure
    // comes when it is started, later than in the test above, and must be reported the same way.
    installOpener("#!/no/such/interpreter\n");
    const QString document = m_work.file(QStringLiteral("a.txt"));
    EXPECT_EQ(
        ShellExecute_AndWait(m_launcher, SpoolPath(document), QString(), SpoolPath(), -1, m_messages, {}),
        -1);
    // Stops here without a message, as the next line reads the first one.
    ASSERT_EQ(m_messages.texts.size(), 1);
    EXPECT_TRUE(m_messages.texts[0].startsWith(document + QStringLiteral("\n")));
    // Its box has the application title as caption, not "  Pellax - Version 6.6".
    EXPECT_EQ(m_messages.applicationTitled, QList<int>{0});
}

} // namespace
