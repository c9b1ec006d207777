// The real agent program run headless as an operator would, with the scripted engine.
#include "AgentEnvironment.h"
#include "ProcessWatch.h"
#include "TempFolder.h"
#include "ZipWriter.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

namespace {

constexpr int WaitMs = 90000; // generous: a slow machine must not fail these

QStringList lines(const QByteArray& bytes, const QString& separator = QStringLiteral("\n"))
{
    QStringList list = QString::fromLocal8Bit(bytes).split(separator);
    list.removeAll(QString());
    return list;
}

class AgentRun : public ::testing::Test {
protected:
    AgentRun()
    {
        QDir().mkpath(dropDir());
        QProcessEnvironment env = agentEnvironment(work.file(QStringLiteral("calls.log")), Display::Removed);
        agent.setProcessEnvironment(env);
        agent.setProgram(QStringLiteral(PELLAX_AGENT));
        agent.setWorkingDirectory(work.path());
        agent.setStandardErrorFile(work.file(QStringLiteral("trace.txt")));
    }
    ~AgentRun() override
    {
        for (qint64 pid : extraPids)
            if (alive(pid))
                ::kill(pid_t(pid), SIGKILL);
        if (agent.state() != QProcess::NotRunning) {
            agent.kill();
            agent.waitForFinished();
        }
    }

    // A folder name with a blank: a restart must hand it on whole.
    QString dropDir() const { return work.file(QStringLiteral("drop in")); }
    void dropJob(const QString& name, const QByteArray& extra = {})
    {
        QFile f(dropDir() + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("spool job " + name.toUtf8() + "\n" + extra);
    }
    QStringList baseWords() const
    {
        return {QStringLiteral("-DIR=") + dropDir(),
                QStringLiteral("-DLL=") + QStringLiteral(PELLAX_SCRIPTED_ENGINE),
                QStringLiteral("-LOGFILE=") + work.file(QStringLiteral("session.log")),
                QStringLiteral("-BACKUP=") + work.file(QStringLiteral("backup")),
                QStringLiteral("-PREFIX=*.tlx")};
    }
    int dropCount() const { return int(QDir(dropDir()).entryList(QDir::Files).size()); }
    QStringList printed() const
    {
        QStringList names;
        for (const QString& l : lines(work.read(QStringLiteral("calls.log"))))
            if (l.startsWith(QLatin1String("printFileStat ")))
                names << l.section(QLatin1Char('/'), -1).section(QLatin1Char(' '), 0, 0);
        return names;
    }
    QStringList logLines() const
    {
        return lines(work.read(QStringLiteral("session.log")), QStringLiteral("\r\n"));
    }
    void start(const QStringList& extraWords)
    {
        agent.setArguments(baseWords() + extraWords);
        agent.start();
        ASSERT_TRUE(agent.waitForStarted());
    }
    // Ends the first copy as the system would and collects its standard error.
    void terminate()
    {
        ::kill(pid_t(agent.processId()), SIGTERM);
        ASSERT_TRUE(agent.waitForFinished(WaitMs));
        EXPECT_EQ(agent.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(agent.exitCode(), 0);
    }
    // The process id of the copy on this drop folder that was given the word; 0 when none.
    qint64 copyStartedWith(const QByteArray& word) const
    {
        QDirIterator procs(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
        while (procs.hasNext()) {
            const QString dir = procs.next();
            QFile cmdline(dir + QStringLiteral("/cmdline"));
            if (!cmdline.open(QIODevice::ReadOnly))
                continue;
            const QList<QByteArray> argv = cmdline.readAll().split('\0');
            if (argv.contains(QStringLiteral("-DIR=%1").arg(dropDir()).toLocal8Bit()) && argv.contains(word))
                return QFileInfo(dir).fileName().toLongLong();
        }
        return 0;
    }
    // The agent's standard error: its messages and, with "-DEBUG", the trace.
    QByteArray errors() const { return work.read(QStringLiteral("trace.txt")); }

    TestFolder work;
    QProcess agent;
    QList<qint64> extraPids;
};

// Files handed to the engine by each pass that handled any, from the trace of the status texts.
QList<int> filesPerPass(const QByteArray& trace)
{
    QList<int> passes;
    int current = -1;
    for (const QString& l : lines(trace)) {
        if (l.contains(QLatin1String("Status: Processing files in ")))
            current = 0;
        else if (l.contains(QLatin1String("StatusFile: ")) && !l.endsWith(QLatin1String("StatusFile: ")) &&
                 current >= 0 && !l.contains(QLatin1String("*WAIT FOR*")))
            ++current;
        else if (l.contains(QLatin1String("Status: Waiting...")) && current >= 0) {
            if (current > 0)
                passes << current;
            current = -1;
        }
    }
    return passes;
}

} // namespace

TEST_F(AgentRun, HundredAndFiftyFilesWithoutRestartsGoAsHundredThenFifty)
{
    for (int i = 0; i < 150; ++i)
        dropJob(QStringLiteral("job%1.tlx").arg(i, 3, 10, QLatin1Char('0')));
    start({QStringLiteral("-RESTART=0"), QStringLiteral("-DEBUG")});
    ASSERT_TRUE(waitFor([&] { return dropCount() == 0 && printed().size() == 150; }));
    // The second pass ends with its waiting text before the agent is told to close.
    ASSERT_TRUE(waitFor([&] { return filesPerPass(errors()).size() >= 2; }));
    terminate();

    EXPECT_EQ(filesPerPass(errors()), QList<int>({100, 50}));
    const QStringList names = printed();
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 150);
    EXPECT_EQ(QDir(work.file(QStringLiteral("backup"))).entryList(QDir::Files).size(), 150);
    EXPECT_TRUE(logLines().last().endsWith(QStringLiteral(": Close is requested")));
}

TEST_F(AgentRun, RestartEveryTenFilesHandsOverTwiceAndLosesNothing)
{
    for (int i = 0; i < 25; ++i)
        dropJob(QStringLiteral("job%1.tlx").arg(i, 2, 10, QLatin1Char('0')));
    start({QStringLiteral("-RESTART=10")});
    ASSERT_TRUE(waitFor([&] { return dropCount() == 0 && printed().size() >= 25; }));
    // The first copy ends by itself once it has handed over.
    ASSERT_TRUE(agent.waitForFinished(WaitMs));
    EXPECT_EQ(agent.exitCode(), 0);

    const QStringList log = logLines();
    EXPECT_EQ(log.filter(QStringLiteral(": restart, 10 files have been processed.")).size(), 1);
    EXPECT_EQ(log.filter(QStringLiteral(": restart, 20 files have been processed.")).size(), 1);
    const QStringList headers = log.filter(QStringLiteral("Parameters: "));
    ASSERT_EQ(headers.size(), 3);
    EXPECT_FALSE(headers[0].contains(QLatin1String("-START=")));
    EXPECT_TRUE(headers[1].contains(QLatin1String(" -START=10 "))) << headers[1].toStdString();
    EXPECT_TRUE(headers[2].contains(QLatin1String(" -START=20 "))) << headers[2].toStdString();
    EXPECT_FALSE(headers[2].contains(QLatin1String("-START=10")));
    EXPECT_TRUE(headers[2].contains(QLatin1String("-XY=")));
    EXPECT_TRUE(log.filter(QStringLiteral("Pellax terminates after")).isEmpty());
    EXPECT_EQ(log.filter(QStringLiteral("File #25 ")).size(), 1);

    const QStringList names = printed();
    EXPECT_EQ(names.size(), 25);
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 25);

    // The last copy keeps running until the system closes it.
    const qint64 last = copyStartedWith("-START=20");
    ASSERT_NE(last, 0);
    extraPids << last;
    ::kill(pid_t(last), SIGTERM);
    EXPECT_TRUE(waitFor([&] { return !alive(last); }));
    EXPECT_TRUE(logLines().last().endsWith(QStringLiteral(": Close is requested")));
}

// Near the largest count the file lines show the count that is kept and handed on: it starts
// again from 1, never goes negative, and the restart cadence goes on with it.
TEST_F(AgentRun, TheCountShownIsTheCountKeptPastTheLargest)
{
    for (const char* name : {"a.tlx", "b.tlx", "c.tlx", "d.tlx"})
        dropJob(QString::fromLatin1(name));
    start({QStringLiteral("-START=2147483646"), QStringLiteral("-RESTART=2")});
    ASSERT_TRUE(waitFor([&] { return dropCount() == 0 && printed().size() >= 4; }));
    ASSERT_TRUE(agent.waitForFinished(WaitMs));
    const qint64 next = copyStartedWith("-START=2");
    if (next != 0) {
        extraPids << next;
        ::kill(pid_t(next), SIGTERM);
        EXPECT_TRUE(waitFor([&] { return !alive(next); }));
    }

    const QStringList files = logLines().filter(QStringLiteral(": File #"));
    ASSERT_EQ(files.size(), 4) << files.join(QLatin1Char('\n')).toStdString();
    const char* shown[] = {": File #2147483647 ", ": File #1 ", ": File #2 ", ": File #3 "};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(files[i].contains(QLatin1String(shown[i]))) << files[i].toStdString();
    EXPECT_EQ(logLines().filter(QStringLiteral(": restart, 2 files have been processed.")).size(), 1);
    EXPECT_NE(next, 0);
}

// Headless, a missing input folder is said on standard error within the first pass, once,
// and again when it is there; its jobs are then taken.
TEST_F(AgentRun, AMissingInputFolderIsSaidOnceOnStandardErrorAndWhenItIsThere)
{
    ASSERT_TRUE(QDir(dropDir()).removeRecursively());
    start({QStringLiteral("-INTERVAL=0.1"), QStringLiteral("-DEBUG")});
    ASSERT_TRUE(waitFor([&] { return errors().contains("Pellax - Version 6.6: Input folder "); }));
    const qsizetype passes = errors().count("Status: Waiting...");
    ASSERT_TRUE(waitFor([&] { return errors().count("Status: Waiting...") >= passes + 3; }));
    ASSERT_TRUE(QDir().mkpath(dropDir()));
    dropJob(QStringLiteral("a.tlx"));
    ASSERT_TRUE(waitFor([&] { return printed().size() == 1; }));
    terminate();
    const QStringList notes =
        lines(errors()).filter(QRegularExpression(QStringLiteral("^Pellax - Version 6.6: ")));
    ASSERT_EQ(notes.size(), 2) << errors().toStdString();
    EXPECT_TRUE(notes[0].endsWith(QStringLiteral(" does not exist; waiting for it.")))
        << notes[0].toStdString();
    EXPECT_TRUE(notes[1].endsWith(QStringLiteral(" is there; polling it."))) << notes[1].toStdString();
    EXPECT_EQ(logLines().filter(QStringLiteral("does not exist; waiting for it.")).size(), 1);
}

TEST_F(AgentRun, SystemCloseDuringAJobEndsAfterThatFile)
{
    dropJob(QStringLiteral("a.tlx"), "#sleep-ms: 3000\n");
    dropJob(QStringLiteral("b.tlx"));
    dropJob(QStringLiteral("c.tlx"));
    start({QStringLiteral("-SORT=NAME"), QStringLiteral("-DEBUG")});
    ASSERT_TRUE(waitFor([&] { return errors().contains("StatusFile: a.tlx"); }));
    terminate();

    EXPECT_EQ(printed(), QStringList({"a.tlx"}));
    EXPECT_EQ(dropCount(), 2);
    const QStringList log = logLines();
    ASSERT_GE(log.size(), 3);
    // The close arrived while the file's line was still open: it follows that line, which
    // stays one line from its stamp to the seconds taken.
    EXPECT_EQ(log.filter(QStringLiteral(": Close is requested")).size(), 1);
    qsizetype fileLine = 0;
    while (fileLine < log.size() && !log[fileLine].contains(QLatin1String(": File #1 a.tlx ")))
        ++fileLine;
    ASSERT_LT(fileLine, log.size());
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^\\S.* \\d\\d:\\d\\d:\\d\\d: File #1 a\\.tlx \\(.*\\) \\*\\d+\\.\\ds$"))
                    .match(log[fileLine])
                    .hasMatch())
        << log[fileLine].toStdString();
    ASSERT_GT(log.size(), fileLine + 1);
    EXPECT_TRUE(log[fileLine + 1].endsWith(QStringLiteral(": Close is requested")))
        << log[fileLine + 1].toStdString();
    EXPECT_TRUE(log[log.size() - 2].endsWith(QStringLiteral(": Pellax terminates after 1 files.")));
    EXPECT_EQ(log.last(), QString(100, QLatin1Char('.')));
}

TEST_F(AgentRun, SortWordsChooseTheOrder)
{
    const QDateTime base(QDate(2025, 5, 1), QTime(9, 0));
    const struct {
        const char* name;
        int minutesOld;
    } files[] = {{"c.tlx", 30}, {"B.tlx", 10}, {"a.tlx", 20}};
    const struct {
        const char* word;
        QStringList order;
    } cases[] = {{"-SORT=NAME", {"a.tlx", "B.tlx", "c.tlx"}}, {"-SORT=TIME", {"c.tlx", "a.tlx", "B.tlx"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        QFile::remove(work.file(QStringLiteral("calls.log")));
        for (const auto& f : files) {
            dropJob(QString::fromLatin1(f.name));
            QFile file(dropDir() + QLatin1Char('/') + QLatin1String(f.name));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(
                file.setFileTime(base.addSecs(-60 * f.minutesOld), QFileDevice::FileModificationTime));
        }
        start({QString::fromLatin1(c.word)});
        ASSERT_TRUE(waitFor([&] { return printed().size() == 3 && dropCount() == 0; }));
        terminate();
        EXPECT_EQ(printed(), c.order);
    }
}

TEST_F(AgentRun, ArchiveOutsideThePatternGoesFirst)
{
    dropJob(QStringLiteral("plain.tlx"));
    writeZip(dropDir() + QStringLiteral("/PACK.ZIP"),
             {{QStringLiteral("inner.tlx"), QByteArray("spool job inner\n")}});
    start({});
    ASSERT_TRUE(waitFor([&] { return printed().size() == 2 && dropCount() == 0; }));
    terminate();
    const QStringList files = logLines().filter(QStringLiteral(": File #"));
    ASSERT_EQ(files.size(), 3);
    EXPECT_TRUE(files[0].contains(QLatin1String(": File #1 PACK.ZIP "))) << files[0].toStdString();
    QStringList names = printed();
    names.sort();
    EXPECT_EQ(names, QStringList({"inner.tlx", "plain.tlx"}));
}

TEST_F(AgentRun, PrinterLeftoversAreDeletedUnread)
{
    dropJob(QStringLiteral("printer_qzv.ini"));
    dropJob(QStringLiteral("job.tlx"));
    QStringList words = {QStringLiteral("-PREFIX=*")};
    start(words);
    ASSERT_TRUE(waitFor([&] { return dropCount() == 0 && printed().size() == 1; }));
    terminate();
    EXPECT_EQ(printed(), QStringList({"job.tlx"}));
    EXPECT_TRUE(logLines().filter(QStringLiteral("qzv")).isEmpty());
    EXPECT_EQ(logLines().filter(QStringLiteral(": File #")).size(), 1);
}

TEST_F(AgentRun, NoRestartWithoutProgressWhenTheFirstFileIsInUse)
{
    dropJob(QStringLiteral("a.tlx"));
    dropJob(QStringLiteral("b.tlx"));
    QFile held(dropDir() + QStringLiteral("/a.tlx"));
    ASSERT_TRUE(held.open(QIODevice::Append)); // still being written by its producer
    start({QStringLiteral("-RESTART=10"), QStringLiteral("-START=10"), QStringLiteral("-SORT=NAME"),
           QStringLiteral("-DEBUG")});
    // b is printed and a skipped in the first pass; the next passes skip a again, and the log
    // says so once for the unchanged file.
    ASSERT_TRUE(waitFor([&] { return logLines().filter(QStringLiteral("*skip*")).size() >= 1; }));
    const qsizetype passes = errors().count("Status: Waiting...");
    ASSERT_TRUE(waitFor([&] { return errors().count("Status: Waiting...") >= passes + 2; }));
    EXPECT_EQ(logLines().filter(QStringLiteral("*skip*")).size(), 1);
    EXPECT_EQ(printed(), QStringList({"b.tlx"}));
    held.close();
    ASSERT_TRUE(waitFor([&] { return dropCount() == 0; }));
    terminate(); // the first copy is still the one running: it never handed over
    EXPECT_EQ(printed(), QStringList({"b.tlx", "a.tlx"}));
    EXPECT_TRUE(logLines().filter(QStringLiteral(": restart, ")).isEmpty());
    EXPECT_EQ(logLines().filter(QStringLiteral("Parameters: ")).size(), 1);
}

TEST_F(AgentRun, CloseSignalsEndTheAgentCleanly)
{
    const struct {
        int signal;
        bool silent;
        const char* line;
    } cases[] = {{SIGTERM, false, "Close is requested"},
                 {SIGINT, false, "Close is requested"},
                 {SIGHUP, false, "Close is requested"},
                 {SIGTERM, true, "Silent Close is started"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        SCOPED_TRACE(c.signal);
        QFile::remove(work.file(QStringLiteral("session.log")));
        QFile::remove(work.file(QStringLiteral("trace.txt")));
        QStringList words = {QStringLiteral("-DEBUG")};
        if (c.silent)
            words << QStringLiteral("-SILENT");
        start(words);
        ASSERT_TRUE(waitFor([&] { return errors().contains("Status: Waiting..."); }));
        ::kill(pid_t(agent.processId()), c.signal);
        ASSERT_TRUE(agent.waitForFinished(WaitMs));
        EXPECT_EQ(agent.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(agent.exitCode(), 0);
        EXPECT_TRUE(logLines().last().endsWith(QStringLiteral(": ") + QLatin1String(c.line)))
            << logLines().last().toStdString();
    }
}

// -QUIT only spares the close question: the agent goes on polling until it is closed.
TEST_F(AgentRun, QuitWordNeverEndsThePolling)
{
    start({QStringLiteral("-QUIT"), QStringLiteral("-INTERVAL=0.1"), QStringLiteral("-DEBUG")});
    const qint64 pid = agent.processId();
    ASSERT_TRUE(waitFor([&] { return errors().count("< Timer1Timer") >= 3 || !alive(pid); }));
    ASSERT_TRUE(alive(pid)) << "the agent ended by itself:\n" << errors().right(2000).toStdString();
    dropJob(QStringLiteral("late.tlx"));
    ASSERT_TRUE(waitFor([&] { return printed().contains(QStringLiteral("late.tlx")) || !alive(pid); }));
    EXPECT_TRUE(alive(pid));
    EXPECT_TRUE(logLines().filter(QStringLiteral("Pellax terminates after")).isEmpty());
    terminate();
}

// With -QUIT, a restart whose new copy cannot start is not taken for a done one: this copy
// logs it and goes on with the files.
TEST_F(AgentRun, QuitWordWithARestartThatCannotStartKeepsThisCopyWorking)
{
    for (const char* name : {"a.tlx", "b.tlx", "c.tlx", "d.tlx", "e.tlx"})
        dropJob(QString::fromLatin1(name));
    // A copy of the program that is gone once it runs, so no new copy of it can be started.
    const QString program = work.file(QStringLiteral("pellax"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(PELLAX_AGENT), program));
    agent.setProgram(program);
    start({QStringLiteral("-QUIT"), QStringLiteral("-RESTART=2"), QStringLiteral("-INTERVAL=0.1")});
    ASSERT_TRUE(QFile::remove(program));
    const qint64 pid = agent.processId();
    ASSERT_TRUE(waitFor([&] { return (dropCount() == 0 && printed().size() >= 5) || !alive(pid); }));
    EXPECT_TRUE(alive(pid)) << "the agent ended without a successor";
    EXPECT_EQ(dropCount(), 0);
    EXPECT_FALSE(logLines().filter(QStringLiteral("*restart failed: ")).isEmpty());
    terminate();
}

// A name may hold anything but "/" and NUL: a CR LF in it must not start a line of its own in
// the session log or the trace, where it could pass for the agent's own words.
TEST_F(AgentRun, ANameWithALineBreakCannotForgeALogLine)
{
    const QString name = QStringLiteral("a\r\n18 Dec 2026 10:00:00: File #999 FORGED.TLX\r\nSilent Close is "
                                        "started\r\n.tlx");
    dropJob(name);
    start({QStringLiteral("-DEBUG")});
    ASSERT_TRUE(waitFor([&] { return dropCount() == 0; }));
    terminate();

    EXPECT_TRUE(QFileInfo::exists(work.file(QStringLiteral("backup/")) + name));
    const QStringList log = logLines();
    const QStringList files = log.filter(QStringLiteral(": File #"));
    ASSERT_EQ(files.size(), 1) << qPrintable(log.join(QLatin1Char('\n')));
    EXPECT_TRUE(files.first().contains(QStringLiteral(": File #1 a\\r\\n18 Dec 2026 10:00:00: File #999 "
                                                      "FORGED.TLX\\r\\nSilent Close is started\\r\\n.tlx (")))
        << qPrintable(files.first());
    EXPECT_TRUE(
        log.filter(QRegularExpression(QStringLiteral("^Silent Close|^\\.tlx|^\\d+ \\w+ \\d+ 10:00:00")))
            .isEmpty())
        << qPrintable(log.join(QLatin1Char('\n')));
    // The trace names the file and shows its first bytes on one line each.
    const QStringList trace = lines(errors());
    EXPECT_TRUE(trace.filter(QRegularExpression(QStringLiteral("^(Silent Close|\\.tlx|18 Dec)"))).isEmpty())
        << errors().toStdString();
    EXPECT_FALSE(trace.filter(QStringLiteral("StatusFile: a\\r\\n18 Dec 2026")).isEmpty())
        << errors().toStdString();
}

// A name from an old client in Latin-1 is no valid UTF-8: it is listed, printed, copied and
// deleted like any other, under its own bytes, and shown with the odd byte escaped.
TEST_F(AgentRun, ANameThatIsNoValidTextIsHandledAndShownEscaped)
{
    const QByteArray name("caf\xE9.tlx");
    const QByteArray dropped = QFile::encodeName(dropDir()) + '/' + name;
    const int fd = ::open(dropped.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "spool job\n", 10), 10);
    ::close(fd);
    start({QStringLiteral("-DEBUG")});
    ASSERT_TRUE(waitFor([&] { return ::access(dropped.constData(), F_OK) != 0; }));
    ASSERT_TRUE(
        waitFor([&] { return !logLines().filter(QRegularExpression(QStringLiteral("s$"))).isEmpty(); }));
    terminate();

    const QByteArray backup = QFile::encodeName(work.file(QStringLiteral("backup"))) + '/' + name;
    EXPECT_EQ(::access(backup.constData(), F_OK), 0) << "no backup under the name's own bytes";
    EXPECT_TRUE(work.read(QStringLiteral("calls.log")).contains("printFileStat " + dropped + " result=0"))
        << work.read(QStringLiteral("calls.log")).toStdString();
    const QStringList files = logLines().filter(QStringLiteral(": File #"));
    ASSERT_EQ(files.size(), 1) << qPrintable(logLines().join(QLatin1Char('\n')));
    EXPECT_TRUE(QRegularExpression(QStringLiteral(": File #1 caf\\\\xE9\\.tlx \\(.*\\) \\*0[.,]\\ds$"))
                    .match(files.first())
                    .hasMatch())
        << qPrintable(files.first());
    EXPECT_FALSE(lines(errors()).filter(QStringLiteral("StatusFile: caf\\xE9.tlx")).isEmpty())
        << errors().toStdString();
}

// --- The input folder's watch -------------------------------------------------------------------

// Each pass's start (P) and waiting text (W) in the trace, in order.
QString passOrder(const QByteArray& trace)
{
    QString order;
    for (const QString& l : lines(trace))
        if (l.contains(QLatin1String("Status: Processing files in ")))
            order += QLatin1Char('P');
        else if (l.contains(QLatin1String("Status: Waiting...")))
            order += QLatin1Char('W');
    return order;
}

// The agent's trace shows its first waiting text: it listed the folder and waits for the interval.
bool waitsForItsInterval(const QByteArray& trace)
{
    return trace.contains("Status: Waiting...60 sec...");
}

TEST_F(AgentRun, AJobDroppedWhileTheAgentWaitsAMinuteIsTakenWithinSeconds)
{
    start({QStringLiteral("-INTERVAL=60"), QStringLiteral("-DEBUG")});
    ASSERT_TRUE(waitFor([&] { return waitsForItsInterval(errors()); }));
    dropJob(QStringLiteral("early.tlx"));

    // Within seconds, where the timer would take a minute.
    EXPECT_TRUE(waitFor([&] { return printed() == QStringList({"early.tlx"}) && dropCount() == 0; }, 15000));
    terminate();
}

TEST_F(AgentRun, ABurstOfJobsIsTakenOnePassAtATimeWithoutWaitingForTheInterval)
{
    start({QStringLiteral("-INTERVAL=60"), QStringLiteral("-DEBUG")});
    ASSERT_TRUE(waitFor([&] { return waitsForItsInterval(errors()); }));
    constexpr int Jobs = 60;
    for (int i = 0; i < Jobs; ++i) {
        dropJob(QStringLiteral("burst%1.tlx").arg(i, 2, 10, QLatin1Char('0')));
        QThread::msleep(2); // many arrive while a pass runs, after its listing
    }

    EXPECT_TRUE(waitFor([&] { return printed().size() == Jobs && dropCount() == 0; }, 30000));
    ASSERT_TRUE(waitFor([&] { return passOrder(errors()).endsWith(QLatin1Char('W')); }, 15000));
    terminate();

    const QStringList names = printed();
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), Jobs);
    // Every pass ends with its waiting text before the next one begins.
    const QString order = passOrder(errors());
    ASSERT_GE(order.size(), 4);
    QString alternating;
    for (qsizetype i = 0; i < order.size(); i += 2)
        alternating += QStringLiteral("PW");
    EXPECT_EQ(order, alternating);
}

namespace {

// The system's limit of events waiting for one watch; 0 when it cannot be read.
int queuedEventsLimit()
{
    QFile limit(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
    return limit.open(QIODevice::ReadOnly) ? limit.readAll().trimmed().toInt() : 0;
}

} // namespace

// Thousands of events while the agent cannot read its watch (stopped, as a busy machine may
// hold it): the system's event queue overflows and the jobs' arrivals are lost with it. The
// lost events still bring a pass at once, not after the hour of the interval.
TEST_F(AgentRun, JobsWhoseArrivalsTheWatchLostAreTakenWithoutWaitingForTheInterval)
{
    const int limit = queuedEventsLimit();
    if (limit <= 0 || limit > 200000)
        GTEST_SKIP() << "the event queue's limit (" << limit << ") is unknown or too large to fill here";
    start({QStringLiteral("-INTERVAL=3600"), QStringLiteral("-DEBUG")});
    ASSERT_TRUE(waitFor([&] { return errors().contains("Status: Waiting...3600 sec..."); }));
    const pid_t pid = pid_t(agent.processId());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    // Writes that take turns between two files are events of their own: the queue fills with
    // writes alone, and every arrival after them is lost.
    QFile first(dropDir() + QStringLiteral("/first.tmp"));
    QFile second(dropDir() + QStringLiteral("/second.tmp"));
    ASSERT_TRUE(first.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    ASSERT_TRUE(second.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    for (int i = 0; i < limit / 2 + 64; ++i) {
        first.write("x");
        second.write("x");
    }
    first.close();
    second.close();
    dropJob(QStringLiteral("a.tlx"));
    dropJob(QStringLiteral("b.tlx"));
    ASSERT_EQ(::kill(pid, SIGCONT), 0);

    EXPECT_TRUE(waitFor([&] {
        QStringList names = printed();
        names.sort();
        return names == QStringList({"a.tlx", "b.tlx"}) && dropCount() == 2;
    }));
    terminate();
}

// Where the system refuses the watch (here its limit of watches is 0, in a user namespace of
// the agent's own), the trace says so once and the interval alone brings the passes.
TEST_F(AgentRun, AWatchTheSystemRefusesLeavesThePollToItsInterval)
{
    if (QProcess::execute(
            QStringLiteral("/usr/bin/unshare"),
            {QStringLiteral("--user"), QStringLiteral("--map-root-user"), QStringLiteral("true")}) != 0)
        GTEST_SKIP() << "no user namespace can be made here";
    agent.setProgram(QStringLiteral("/usr/bin/unshare"));
    agent.setArguments(
        QStringList{QStringLiteral("--user"), QStringLiteral("--map-root-user"), QStringLiteral("/bin/sh"),
                    QStringLiteral("-c"),
                    QStringLiteral("echo 0 > /proc/sys/user/max_inotify_instances && exec \"$0\" \"$@\""),
                    QStringLiteral(PELLAX_AGENT)} +
        baseWords() + QStringList{QStringLiteral("-INTERVAL=1"), QStringLiteral("-DEBUG")});
    agent.start();
    ASSERT_TRUE(agent.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return errors().contains("Status: Waiting...1 sec..."); }))
        << errors().right(2000).toStdString();
    dropJob(QStringLiteral("late.tlx"));

    EXPECT_TRUE(waitFor([&] { return printed() == QStringList({"late.tlx"}) && dropCount() == 0; }));
    terminate();
    EXPECT_EQ(QString::fromLocal8Bit(errors()).count(QStringLiteral("No watch on the input folder")), 1)
        << errors().right(2000).toStdString();
}

namespace {

// A whole line of a handled file: stamp, number, name, date and the seconds taken.
bool wholeFileLine(const QString& line, const QString& number, const QString& name)
{
    return QRegularExpression(QStringLiteral("^\\S.* \\d\\d:\\d\\d:\\d\\d: File #") + number +
                              QLatin1Char(' ') + QRegularExpression::escape(name) +
                              QStringLiteral(" \\(.*\\) \\*\\d+\\.\\ds$"))
        .match(line)
        .hasMatch();
}

} // namespace

// The operator rotates the log between two jobs: the next job's line starts the new file, the
// moved one keeps the first job's whole line. Silent, the trace still has every status text.
TEST_F(AgentRun, ALogMovedAwayBetweenTwoJobsIsFollowedByTheNextJob)
{
    dropJob(QStringLiteral("a.tlx"));
    start({QStringLiteral("-SILENT"), QStringLiteral("-DEBUG"), QStringLiteral("-INTERVAL=0.2")});
    const auto lineOf = [&](const QString& name) {
        return [this, name] {
            const QStringList log = logLines();
            return std::any_of(log.begin(), log.end(), [&](const QString& l) {
                return l.contains(QStringLiteral(": File #")) && l.contains(name) &&
                       l.endsWith(QLatin1Char('s'));
            });
        };
    };
    ASSERT_TRUE(waitFor(lineOf(QStringLiteral(" a.tlx "))));
    const QString moved = work.file(QStringLiteral("session.log.1"));
    ASSERT_TRUE(QFile::rename(work.file(QStringLiteral("session.log")), moved));
    dropJob(QStringLiteral("b.tlx"));
    ASSERT_TRUE(waitFor(lineOf(QStringLiteral(" b.tlx "))));
    terminate();

    const QStringList old = lines(work.read(QStringLiteral("session.log.1")), QStringLiteral("\r\n"));
    ASSERT_FALSE(old.isEmpty());
    EXPECT_TRUE(wholeFileLine(old.last(), QStringLiteral("1"), QStringLiteral("a.tlx")))
        << old.last().toStdString();
    EXPECT_TRUE(old.filter(QStringLiteral("b.tlx")).isEmpty());
    const QStringList now = logLines();
    // A close that came during a pass adds the end block.
    ASSERT_GE(now.size(), 2) << now.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(wholeFileLine(now[0], QStringLiteral("2"), QStringLiteral("b.tlx"))) << now[0].toStdString();
    EXPECT_TRUE(now[1].endsWith(QStringLiteral(": Silent Close is started")));

    // Nothing was drawn, and yet every status text reached the trace, in the order of the passes.
    const QStringList trace = lines(errors());
    const auto at = [&](const QString& text) {
        for (qsizetype i = 0; i < trace.size(); ++i)
            if (trace[i].endsWith(text))
                return i;
        return qsizetype(-1);
    };
    const qsizetype first = at(QStringLiteral("StatusFile: a.tlx")),
                    second = at(QStringLiteral("StatusFile: b.tlx"));
    EXPECT_GE(first, 0);
    EXPECT_GT(second, first);
    EXPECT_GE(trace.filter(QStringLiteral("Status: Processing files in ")).size(), 2);
    EXPECT_GE(errors().count("Status: Waiting..."), 2);
}

// While the engine works on a job, its line so far is in the log and the agent holds the log
// closed, so a rotation meanwhile is followed by the job's next write.
TEST_F(AgentRun, TheLogIsClosedWhileTheEngineWorks)
{
    dropJob(QStringLiteral("a.tlx"), "#sleep-ms: 2500\n");
    start({QStringLiteral("-SILENT")});
    ASSERT_TRUE(waitFor([&] { return !logLines().filter(QStringLiteral(": File #1 a.tlx (")).isEmpty(); }));
    const QString log = QFileInfo(work.file(QStringLiteral("session.log"))).canonicalFilePath();
    QStringList held;
    const auto logHeld = [&] {
        held.clear();
        QDirIterator fds(QStringLiteral("/proc/%1/fd").arg(agent.processId()), QDir::Files | QDir::System);
        while (fds.hasNext()) {
            const QString target = QFileInfo(fds.next()).symLinkTarget();
            if (target == log)
                held << fds.filePath();
        }
        return !held.isEmpty();
    };
    // The line shows a moment before the log is closed: the agent first looks out for a quick
    // answer of the engine for a fraction of a millisecond.
    waitFor([&] { return !logHeld() || !printed().isEmpty(); });
    const bool engineStillBusy = printed().isEmpty();
    ASSERT_TRUE(waitFor([&] { return printed().size() == 1 && dropCount() == 0; }));
    terminate();

    EXPECT_TRUE(engineStillBusy) << "the log was still open when the engine answered";
    EXPECT_TRUE(held.isEmpty()) << held.join(QLatin1Char(' ')).toStdString();
    const QStringList written = logLines();
    EXPECT_FALSE(written.filter(QRegularExpression(QStringLiteral(": File #1 a\\.tlx \\(.*\\) \\*2\\.\\ds$")))
                     .isEmpty())
        << written.join(QLatin1Char('|')).toStdString();
}
