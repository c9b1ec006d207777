/*
 * Drives SessionLog against real files and reads back what landed in them. A single write opens
 * the file, appends and closes it again; a Burst keeps it open until a pause, an event loop wait
 * or its own end, and an OpenLog block holds it until CloseLog. LogText starts or continues a
 * line, LogLine finishes it, and LogAside holds its text back while a line is unfinished. Failures
 * never reach the caller as exceptions; they show up in a counter and in the trouble notice.
 */
#include "log/SessionLog.h"

#include "AgentSettings.h"
#include "TempFolder.h"
#include "path/SpoolPath.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

namespace {

// A stamp is the short date, a blank, hh:mm:ss, a colon and a blank.
const QString StampPattern = QStringLiteral("\\S[^\\r\\n]* \\d\\d:\\d\\d:\\d\\d: ");

// The pattern is anchored at both ends, so extra text before, between or after the expected lines
// fails the match. The bytes are decoded with the local encoding, the one the log is written in.
bool matchesWhole(const QString& pattern, const QByteArray& text)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                              QRegularExpression::DotMatchesEverythingOption)
        .match(QString::fromLocal8Bit(text))
        .hasMatch();
}

TEST(SessionLog, WithoutLogFileNothingTouchesTheDisk)
{
    TestFolder folder;
    const QString saved = QDir::currentPath();
    // With an empty folder as the working directory, a file created under a relative name would be
    // found by the last check.
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    SessionLog log;
    log.OpenLog(true);
    log.write(QStringLiteral("x"));
    log.LogText(QStringLiteral("File #1 a "), true);
    log.LogLine(QStringLiteral("*skip*"), false);
    log.writeHeader({QStringLiteral("-DIR=x")});
    log.CloseLog();
    const bool open = log.logOpen();
    // The working directory belongs to the whole process, so it is put back before the
    // expectations and before the folder goes.
    QDir::setCurrent(saved);
    EXPECT_FALSE(open);
    // Hidden entries are listed too, so a dot file would also count as touching the disk.
    EXPECT_TRUE(QDir(folder.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

TEST(SessionLog, AppendsToAnExistingLogAndClosesAfterEachWrite)
{
    TestFolder folder;
    const QString path = folder.write(QStringLiteral("agent.log"), "previous run\r\n");
    SessionLog log(path);
    log.LogLine(QStringLiteral("Close is requested"), false);
    EXPECT_FALSE(log.logOpen());
    // Closed between writes: the operator may move the log away and a new one starts.
    ASSERT_TRUE(QFile::rename(path, folder.file(QStringLiteral("moved.log"))));
    log.LogLine(QStringLiteral("Close request is cancelled"), false);
    EXPECT_EQ(folder.read(QStringLiteral("moved.log")), QByteArray("previous run\r\nClose is requested\r\n"));
    // The new file holds only the second line: the name is looked up again at each write, so
    // nothing follows the moved file.
    EXPECT_EQ(folder.read(QStringLiteral("agent.log")), QByteArray("Close request is cancelled\r\n"));
    EXPECT_EQ(log.writeFailures(), 0);
}

TEST(SessionLog, FragmentsFormOneStampedLine)
{
    TestFolder folder;
    SessionLog log(folder.file(QStringLiteral("agent.log")));
    // The flag asks for a stamp. Only the first fragment sets it, so the finished line carries one
    // stamp, and the blanks between fragments come from the texts themselves.
    log.LogText(QStringLiteral("File #1 a.tlx "), true);
    log.LogText(QStringLiteral("(04.03.26 05:06:07) "), false);
    log.LogLine(QStringLiteral("*skip*"), false);
    log.LogLine(QStringLiteral("Close is requested"), true);
    const QByteArray text = folder.read(QStringLiteral("agent.log"));
    EXPECT_TRUE(matchesWhole(
        StampPattern + QStringLiteral("File #1 a\\.tlx \\(04\\.03\\.26 05:06:07\\) \\*skip\\*\r\n") +
            StampPattern + QStringLiteral("Close is requested\r\n"),
        text))
        << text.toStdString();
    // stamp() must have the same form as the prefix found in the file, with nothing around it.
    EXPECT_TRUE(matchesWhole(StampPattern, SessionLog::stamp().toLocal8Bit()));
}

// A close requested while a file's line is open follows that line, with the stamp of the
// moment it was asked for; with no line open it is written at once.
TEST(SessionLog, ALineAsideNeverSplitsAFilesLine)
{
    TestFolder folder;
    SessionLog log(folder.file(QStringLiteral("agent.log")));
    // No line is open yet, so this lands ahead of File #1.
    log.LogAside(QStringLiteral("Close request is cancelled"));
    log.LogText(QStringLiteral("File #1 a.tlx "), true);
    log.LogText(QStringLiteral("(04.03.26 05:06:07) "), false);
    // Held back: the file's line goes on below with [Stat=18] and must not be cut in two.
    log.LogAside(QStringLiteral("Close is requested"));
    EXPECT_TRUE(log.lineOpen());
    log.LogText(QStringLiteral("[Stat=18]"), false);
    log.LogAside(QStringLiteral("Silent Close is started"));
    // Finishing the line releases both waiting texts, in the order they were given and each on a
    // stamped line of its own.
    log.LogLine(QStringLiteral("*1.5s"), false);
    EXPECT_FALSE(log.lineOpen());
    log.LogText(QStringLiteral("File #2 b.tlx "), true);
    log.LogLine(QStringLiteral("*skip*"), false);
    const QByteArray text = folder.read(QStringLiteral("agent.log"));
    EXPECT_TRUE(matchesWhole(
        StampPattern + QStringLiteral("Close request is cancelled\r\n") + StampPattern +
            QStringLiteral("File #1 a\\.tlx \\(04\\.03\\.26 05:06:07\\) \\[Stat=18\\]\\*1\\.5s\r\n") +
            StampPattern + QStringLiteral("Close is requested\r\n") + StampPattern +
            QStringLiteral("Silent Close is started\r\n") + StampPattern +
            QStringLiteral("File #2 b\\.tlx \\*skip\\*\r\n"),
        text))
        << text.toStdString();
}

TEST(SessionLog, BlocksBetweenOpenAndClose)
{
    TestFolder folder;
    SessionLog log(folder.file(QStringLiteral("agent.log")));
    // True writes a stamp right at the opening, which is why the first writeLine below comes out
    // stamped and the dots do not.
    log.OpenLog(true);
    ASSERT_TRUE(log.logOpen());
    log.writeLine(QStringLiteral("Pellax terminates after 3 files."));
    log.writeLine(SessionLog::dots());
    log.CloseLog();
    EXPECT_FALSE(log.logOpen());
    // writeLine relies on an open block and does not open the file itself, so after CloseLog the
    // text is dropped. LogLine, in contrast, opens the file on its own.
    log.writeLine(QStringLiteral("lost: the log is closed"));
    EXPECT_TRUE(
        matchesWhole(StampPattern + QStringLiteral("Pellax terminates after 3 files\\.\r\n\\.{100}\r\n"),
                     folder.read(QStringLiteral("agent.log"))));
}

TEST(SessionLog, HeaderLinesExactlyWithThePasswordHidden)
{
    TestFolder folder;
    const QString path = folder.write(QStringLiteral("agent.log"), "last line\r\n");
    SessionLog log(path);
    // Two spellings of the password word and one that merely starts alike: both -PASS= and -pass=
    // must come out as -PASS=******** whatever the length of the value, while -PASSIVE has no
    // equals sign and stays as it is.
    log.writeHeader({QStringLiteral("-DIR=C:\\spool in\\"), QStringLiteral("-PASS=very secret"),
                     QStringLiteral("-pass=x"), QStringLiteral("-PASSIVE"),
                     QStringLiteral("-LOGFILE=") + path});
    // The header goes after the earlier content, and every parameter is followed by a blank, the
    // last one included.
    const QByteArray expected =
        QByteArray("last line\r\n") + QByteArray(100, '.') + "\r\n" + "         NEW " +
        AppCaption.toLocal8Bit() + " (64bit) session\r\n" +
        "                               Parameters: -DIR=C:\\spool in\\ -PASS=******** "
        "-PASS=******** -PASSIVE -LOGFILE=" +
        path.toLocal8Bit() + " \r\n" + QByteArray(100, '.') + "\r\n";
    const QByteArray text = folder.read(QStringLiteral("agent.log"));
    EXPECT_EQ(text, expected);
    EXPECT_FALSE(text.contains("secret"));
    // Spells the caption out, with the two blanks it starts with. The expected text above is built
    // from AppCaption and would silently follow a change to it.
    EXPECT_EQ(QByteArray("         NEW   Pellax - Version 6.6 (64bit) session"),
              "         NEW " + AppCaption.toLocal8Bit() + " (64bit) session");
}

TEST(SessionLog, AnUnopenableLogIsSilentAndTheNextWriteTriesAgain)
{
    TestFolder folder;
    // The folder is missing and the log must not create it, so every open fails until the test
    // makes it.
    const QString path = folder.file(QStringLiteral("later/agent.log"));
    SessionLog log(path);
    log.LogText(QStringLiteral("File #1 a.tlx "), true);
    log.LogLine(QStringLiteral("*skip*"), false);
    log.writeHeader({QStringLiteral("-DIR=x")});
    EXPECT_FALSE(log.logOpen());
    EXPECT_FALSE(QFile::exists(path));
    // An open that fails is not counted here; the counter is for writes that fail on an opened
    // file.
    EXPECT_EQ(log.writeFailures(), 0);

    ASSERT_TRUE(QDir().mkpath(folder.file(QStringLiteral("later"))));
    // The same object recovers without being told. Lines lost earlier are not written later, so
    // this is the only one in the file.
    log.LogLine(QStringLiteral("Close is requested"), false);
    EXPECT_EQ(folder.read(QStringLiteral("later/agent.log")), QByteArray("Close is requested\r\n"));
}

TEST(SessionLog, AReadOnlyLogIsLeftAlone)
{
    TestFolder folder;
    const QString path = folder.write(QStringLiteral("agent.log"), "kept\r\n");
    // A folder in place of the file cannot be opened by anyone, root included.
    const QString blocked = folder.file(QStringLiteral("blocked.log"));
    ASSERT_TRUE(QDir().mkdir(blocked));
    SessionLog log(blocked);
    log.LogLine(QStringLiteral("x"), true);
    EXPECT_FALSE(log.logOpen());
    // The path can change on a living object, and the next write appends to the new file without
    // harming its content.
    log.setLogFile(path);
    log.LogLine(QStringLiteral("next"), false);
    EXPECT_EQ(folder.read(QStringLiteral("agent.log")), QByteArray("kept\r\nnext\r\n"));
}

TEST(SessionLog, AFullDiskIsCountedNeverThrown)
{
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    // This Linux device opens like any file but refuses every write for lack of space, so it
    // reaches the failure that comes after a successful open.
    SessionLog log(QStringLiteral("/dev/full"));
    EXPECT_NO_THROW(log.LogLine(QStringLiteral("Close is requested"), true));
    EXPECT_GT(log.writeFailures(), 0);
    EXPECT_FALSE(log.logOpen());
}

TEST(SessionLog, BackslashesAndTheLocaleEncoding)
{
    TestFolder folder;
    // Backslashes in the given path must lead to the file that is read back below with slashes.
    SessionLog log(
        QString(folder.file(QStringLiteral("agent.log"))).replace(QLatin1Char('/'), QLatin1Char('\\')));
    const QString text = QStringLiteral("File #2 B\u00e4r.tlx ");
    log.LogLine(text, false);
    // The expected bytes come from toLocal8Bit, since the encoding of the accented letter depends
    // on the system the test runs on.
    EXPECT_EQ(folder.read(QStringLiteral("agent.log")), text.toLocal8Bit() + "\r\n");
}

// Within a burst the writes share one open: a log moved away meanwhile takes the rest of the
// burst, and the first write after a wait starts the new one.
TEST(SessionLog, ABurstSharesOneOpenUntilTheAgentWaits)
{
    TestFolder folder;
    const QString path = folder.file(QStringLiteral("agent.log"));
    SessionLog log(path);
    {
        // The burst lasts as long as this object, so the inner braces decide when the file is
        // closed.
        const SessionLog::Burst burst(log);
        log.LogText(QStringLiteral("File #1 a.tlx "), false);
        EXPECT_TRUE(log.fileOpen());
        // The two questions differ: fileOpen tells whether the file is held open, logOpen whether
        // an OpenLog block is running.
        EXPECT_FALSE(log.logOpen());
        // Unbuffered: what was written is in the file while the burst goes on.
        EXPECT_EQ(folder.read(QStringLiteral("agent.log")), QByteArray("File #1 a.tlx "));
        // The open file keeps its identity under the new name, so the next line still goes to
        // moved.log.
        ASSERT_TRUE(QFile::rename(path, folder.file(QStringLiteral("moved.log"))));
        log.LogLine(QStringLiteral("*0.0s"), false);
        // Closing here makes the next write look up agent.log again. That name is free by now, so
        // a new file begins with the copy failed line.
        log.pause();
        EXPECT_FALSE(log.fileOpen());
        log.LogLine(QStringLiteral("*copy failed: x*"), false);
        EXPECT_TRUE(log.fileOpen());
    }
    EXPECT_FALSE(log.fileOpen());
    log.LogLine(QStringLiteral("Close is requested"), false);
    EXPECT_FALSE(log.fileOpen());
    EXPECT_EQ(folder.read(QStringLiteral("moved.log")), QByteArray("File #1 a.tlx *0.0s\r\n"));
    EXPECT_EQ(folder.read(QStringLiteral("agent.log")),
              QByteArray("*copy failed: x*\r\nClose is requested\r\n"));
}

// A wait of the event loop (the engine working, a server answering) ends the burst's open.
TEST(SessionLog, AnEventLoopWaitClosesTheBurstsFile)
{
    TestFolder folder;
    SessionLog log(folder.file(QStringLiteral("agent.log")));
    const SessionLog::Burst burst(log);
    log.LogText(QStringLiteral("File #1 a.tlx "), true);
    ASSERT_TRUE(log.fileOpen());
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    // The loop has nothing to do until the timer fires after 5 ms, so it goes to wait, and that
    // wait has to close the file.
    loop.exec();
    EXPECT_FALSE(log.fileOpen());
    // Closing the file does not end the line: the rest is appended after reopening, with no second
    // stamp.
    log.LogLine(QStringLiteral("*1.5s"), false);
    EXPECT_TRUE(log.fileOpen());
    EXPECT_TRUE(matchesWhole(StampPattern + QStringLiteral("File #1 a\\.tlx \\*1\\.5s\r\n"),
                             folder.read(QStringLiteral("agent.log"))));
}

// Inside an OpenLog block nothing closes the file under the block's writes.
TEST(SessionLog, APauseLeavesABlockAlone)
{
    TestFolder folder;
    SessionLog log(folder.file(QStringLiteral("agent.log")));
    const SessionLog::Burst burst(log);
    log.OpenLog(false);
    // If the pause closed the file here, the writeLine below would be lost, because it does not
    // reopen it.
    log.pause();
    log.writeLine(QStringLiteral("Pellax terminates after 3 files."));
    log.CloseLog();
    EXPECT_EQ(folder.read(QStringLiteral("agent.log")), QByteArray("Pellax terminates after 3 files.\r\n"));
}

// What holds outside a burst holds inside one.
class InBurstOrNot : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // Runs after log and folder exist. Without a burst the same test body checks the path that
        // opens the file for each write.
        if (GetParam())
            burst.emplace(log);
    }
    // Ends the burst while the log it refers to is still alive.
    void TearDown() override { burst.reset(); }
    // The order of these members matters: log takes its path from folder, and burst refers to log,
    // so each must be created after the one it uses and destroyed before it.
    TestFolder folder;
    SessionLog log{folder.file(QStringLiteral("agent.log"))};
    std::optional<SessionLog::Burst> burst;
};

TEST_P(InBurstOrNot, ACloseAskedDuringAFilesLineFollowsIt)
{
    log.LogText(QStringLiteral("File #1 a.tlx "), true);
    log.LogAside(QStringLiteral("Close is requested"));
    log.LogText(QStringLiteral("[Stat=18]"), false);
    // In a burst this closes the file in the middle of a line. The waiting text must not slip in
    // then, but only after *1.5s.
    log.pause();
    log.LogLine(QStringLiteral("*1.5s"), false);
    log.LogText(QStringLiteral("File #2 b.tlx "), true);
    log.LogLine(QStringLiteral("*skip*"), false);
    const QByteArray text = folder.read(QStringLiteral("agent.log"));
    EXPECT_TRUE(matchesWhole(StampPattern + QStringLiteral("File #1 a\\.tlx \\[Stat=18\\]\\*1\\.5s\r\n") +
                                 StampPattern + QStringLiteral("Close is requested\r\n") + StampPattern +
                                 QStringLiteral("File #2 b\\.tlx \\*skip\\*\r\n"),
                             text))
        << text.toStdString();
}

TEST_P(InBurstOrNot, AFailedWriteIsSaidOnceAndTheNextWriteOpensAgain)
{
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    const QString path = folder.file(QStringLiteral("agent.log"));
    // The link gives the full device an ordinary name inside the folder, so the same path can turn
    // into a normal file later on.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), path));
    QStringList notes;
    log.setTroubleNotice([&](const QString& text) { notes << text; });
    // Three rounds make six failing writes, yet only the first may raise a notice.
    for (int i = 0; i < 3; ++i) {
        log.LogText(QStringLiteral("File #1 a.tlx "), true);
        log.LogLine(QStringLiteral("*0.0s"), false);
        EXPECT_FALSE(log.fileOpen()) << "a file that failed is never kept";
    }
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes[0].contains(QStringLiteral("No space left on device"))) << qPrintable(notes[0]);

    // Removes the link and not the device behind it; the next write then creates a real file under
    // that name.
    ASSERT_TRUE(QFile::remove(path));
    log.LogLine(QStringLiteral("Close is requested"), false);
    // The second notice comes from the write that succeeds again. None of the lines lost before it
    // appears in the file.
    EXPECT_EQ(notes.size(), 2);
    EXPECT_EQ(folder.read(QStringLiteral("agent.log")), QByteArray("Close is requested\r\n"));
}

INSTANTIATE_TEST_SUITE_P(SessionLog, InBurstOrNot, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // flag is turned into a word.
                             return info.param ? "InABurst" : "WriteByWrite";
                         });

} // namespace

// A log that stops being written is said once when it starts to fail and once when it works
// again, however many writes are lost in between.
TEST(SessionLog, ALogThatCannotBeWrittenIsSaidOnceAndAgainWhenItWorks)
{
    TestFolder folder;
    const QString path = folder.file(QStringLiteral("agent.log"));
    // With a folder under that name the open itself fails, whereas on a full device the open works
    // and the write fails.
    ASSERT_TRUE(QDir().mkdir(path)); // replaced by a folder
    SessionLog log(path);
    QStringList notes;
    log.setTroubleNotice([&](const QString& text) { notes << text; });
    log.writeHeader({QStringLiteral("-DIR=x")});
    log.LogText(QStringLiteral("File #1 a.tlx "), true);
    log.LogLine(QStringLiteral("*skip*"), false);
    log.LogAside(QStringLiteral("Close is requested"));
    // An assertion, because notes[0] is read below and must exist. The header and the three calls
    // after it all failed, but they belong to one series.
    ASSERT_EQ(notes.size(), 1);
    // The notice names the path in its shown form, which need not be spelled like the plain path.
    const QString shown = SpoolPath(path).shown();
    EXPECT_TRUE(
        notes[0].startsWith(QStringLiteral("Session log ") + shown + QStringLiteral(" cannot be written (")))
        << qPrintable(notes[0]);
    EXPECT_TRUE(notes[0].endsWith(
        QStringLiteral(" (Is a directory); its lines are lost until it can be written again.")))
        << qPrintable(notes[0]);

    ASSERT_TRUE(QDir().rmdir(path));
    // The first success ends the series and is reported; the second success adds no further
    // notice.
    log.LogLine(QStringLiteral("Close request is cancelled"), false);
    log.LogLine(QStringLiteral("Close is requested"), false);
    EXPECT_EQ(notes, QStringList({notes[0], QStringLiteral("Session log ") + shown +
                                                QStringLiteral(" is written again.")}));
    EXPECT_EQ(folder.read(QStringLiteral("agent.log")),
              QByteArray("Close request is cancelled\r\nClose is requested\r\n"));

    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkdir(path));
    // The success in between has reset the state, so this failure opens a new series and is
    // reported as the third notice.
    log.LogLine(QStringLiteral("lost"), true);
    EXPECT_EQ(notes.size(), 3) << "a second series is said again";
}

TEST(SessionLog, AFullLogIsSaidOnceWithTheReason)
{
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    SessionLog log(QStringLiteral("/dev/full"));
    QStringList notes;
    log.setTroubleNotice([&](const QString& text) { notes << text; });
    // Ten writes fail one after another; the file can be opened each time, and that alone must not
    // count as working again.
    for (int i = 0; i < 5; ++i) {
        log.LogText(QStringLiteral("File #1 a.tlx "), true);
        log.LogLine(QStringLiteral("*skip*"), false);
    }
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes[0].contains(QStringLiteral("No space left on device"))) << qPrintable(notes[0]);
}
