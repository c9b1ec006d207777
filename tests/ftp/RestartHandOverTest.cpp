// The real agent in FTP mode restarting itself every few files against a real server: each new
// copy is handed what the upload check of the copy before it knew, so a file already seen
// settled is taken without the settle time once more, and a file rewritten across the restart
// is still caught while it is written.
#include "AgentEnvironment.h"
#include "FtpTestServer.h"
#include "ProcessWatch.h"
#include "TempFolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <signal.h>

namespace {

constexpr int WaitMs = 90000; // a guard against a hang, not a measure
const QString HandOverVariable = QStringLiteral("PELLAX_UPLOAD_MEMORY");

// What a descriptor of a process leads to, one line each.
QStringList descriptorTargets(qint64 pid)
{
    QStringList targets;
    QDirIterator fds(QStringLiteral("/proc/%1/fd").arg(pid),
                     QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    while (fds.hasNext())
        targets << QFile::symLinkTarget(fds.next());
    return targets;
}

class RestartHandOverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* sub : {"server/in", "temp", "backup", "logs", "reports"})
            QDir().mkpath(work.file(QString::fromLatin1(sub)));
    }
    ~RestartHandOverTest() override
    {
        for (qint64 pid : copies())
            ::kill(pid_t(pid), SIGKILL);
    }

    void startServer()
    {
        server = std::make_unique<FtpTestServer>(work.file(QStringLiteral("server")));
        ASSERT_TRUE(server->start()) << server->error().toStdString();
    }

    // Starts the first copy; the copies its restarts start run detached from the test.
    void startAgent(const QStringList& extra)
    {
        QProcessEnvironment env =
            agentEnvironment(work.file(QStringLiteral("engine-calls.txt")), Display::Removed);
        agent.setProcessEnvironment(env);
        agent.setProcessChannelMode(QProcess::MergedChannels);
        agent.setStandardOutputFile(work.file(QStringLiteral("agent-output.txt")));
        agent.start(
            QStringLiteral(PELLAX_BIN_DIR "/pellax"),
            extra + QStringList{QStringLiteral("-FTP=127.0.0.1:%1").arg(server->port()),
                                QStringLiteral("-USER=agent"), QStringLiteral("-PASS=secret"),
                                QStringLiteral("-DIR=/in"), QStringLiteral("-PREFIX=*.TLX"),
                                QStringLiteral("-PERSISTENT"), QStringLiteral("-DEBUG"),
                                QStringLiteral("-DLL=" PELLAX_BIN_DIR "/libscripted.so"),
                                QStringLiteral("-TEMP=") + work.file(QStringLiteral("temp")),
                                QStringLiteral("-BACKUP=") + work.file(QStringLiteral("backup")),
                                QStringLiteral("-LOGFILE=") + work.file(QStringLiteral("logs/agent.log"))});
        ASSERT_TRUE(agent.waitForStarted(10000));
    }

    // The running copies of this test's agent, found by their work folder.
    QList<qint64> copies() const
    {
        const QByteArray temp = (QStringLiteral("-TEMP=") + work.file(QStringLiteral("temp"))).toLocal8Bit();
        QList<qint64> pids;
        QDirIterator procs(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
        while (procs.hasNext()) {
            const QString dir = procs.next();
            QFile cmdline(dir + QStringLiteral("/cmdline"));
            if (!cmdline.open(QIODevice::ReadOnly))
                continue;
            const qint64 pid = QFileInfo(dir).fileName().toLongLong();
            if (pid > 0 && cmdline.readAll().split('\0').contains(temp) && alive(pid))
                pids << pid;
        }
        return pids;
    }
    // The copy started with this count, 0 when none runs.
    qint64 copyStartedAt(int count) const
    {
        const QByteArray word = "-START=" + QByteArray::number(count);
        for (qint64 pid : copies()) {
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().split('\0').contains(word))
                return pid;
        }
        return 0;
    }
    // Closes every copy as the system would, a copy that a restart starts meanwhile too.
    void closeAllCopies()
    {
        QList<qint64> closed;
        EXPECT_TRUE(waitFor([&] {
            const QList<qint64> running = copies();
            for (qint64 pid : running) {
                if (!closed.contains(pid) && ::kill(pid_t(pid), SIGTERM) == 0)
                    closed << pid;
            }
            return running.isEmpty();
        })) << "every copy ends when closed\n"
            << output().toStdString();
    }
    // A program for "-EXEC=" that writes the environment and the open descriptors it got to
    // the reports folder, under the name of the file it was given.
    QString writeReporter()
    {
        const QByteArray reports = QFile::encodeName(work.file(QStringLiteral("reports")));
        const QString path = work.write(QStringLiteral("bin/report"), "#!/bin/sh\nname=$(basename \"$1\")\n"
                                                                      "ls -l /proc/$$/fd/ > '" +
                                                                          reports +
                                                                          "'/\"$name.fd\"\n"
                                                                          "/usr/bin/env > '" +
                                                                          reports +
                                                                          "'/\"$name.part\" && "
                                                                          "/bin/mv '" +
                                                                          reports + "'/\"$name.part\" '" +
                                                                          reports + "'/\"$name.env\"\n");
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
        return path;
    }
    QStringList reports(const QString& pattern) const
    {
        return QDir(work.file(QStringLiteral("reports"))).entryList({pattern}, QDir::Files, QDir::Name);
    }

    int serverJobs() const
    {
        return int(QDir(work.file(QStringLiteral("server/in")))
                       .entryList({QStringLiteral("*.tlx")}, QDir::Files)
                       .size());
    }
    QStringList enginePaths() const
    {
        QStringList paths;
        for (const QString& line :
             QString::fromUtf8(work.read(QStringLiteral("engine-calls.txt"))).split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("printFileStat ")))
                paths << line.section(QLatin1Char(' '), 1, 1);
        return paths;
    }
    QString output() const { return QString::fromLocal8Bit(work.read(QStringLiteral("agent-output.txt"))); }
    QString logText() const { return QString::fromLocal8Bit(work.read(QStringLiteral("logs/agent.log"))); }

    // The server's commands cut into its sessions, each from its USER on.
    QList<QStringList> sessions() const
    {
        QList<QStringList> cut;
        for (const QString& command : server->commands()) {
            const QString verb = command.section(QLatin1Char(' '), 0, 0).toUpper();
            if (verb == QLatin1String("USER"))
                cut.append(QStringList());
            if (!cut.isEmpty())
                cut.last() << verb;
        }
        return cut;
    }

    // A spool job of about `size` bytes in numbered lines, after its first line.
    static QByteArray job(const QByteArray& first, int size)
    {
        QByteArray text = first;
        for (int line = 0; text.size() < size; ++line)
            text += QByteArray("line ") + QByteArray::number(line).rightJustified(6, '0') + '\n';
        return text;
    }

    TestFolder work;
    std::unique_ptr<FtpTestServer> server;
    QProcess agent;
};

// Six jobs, a restart every two: only the first copy waits out the settle time. The copies
// after it find the jobs as the first copy saw them, long enough ago, and fetch and delete
// each without a second look at the server. No copy keeps the descriptor of the hand-over, and
// no program that a copy starts sees it or its variable.
TEST_F(RestartHandOverTest, SettledFilesAreTakenWithoutASecondLookAfterEachRestart)
{
    for (int i = 1; i <= 6; ++i)
        work.write(QStringLiteral("server/in/j%1.tlx").arg(i), job("job\n", 2048));
    startServer();
    startAgent({QStringLiteral("-RESTART=2"), QStringLiteral("-EXEC=") + writeReporter()});
    // The last copy (started after the sixth file) finds the folder empty and keeps polling.
    ASSERT_TRUE(waitFor([&] {
        return serverJobs() == 0 && reports(QStringLiteral("*.env")).size() >= 6 &&
               output().contains(QStringLiteral("memory of 0 files"));
    })) << output().toStdString();
    const qint64 last = copyStartedAt(6);
    ASSERT_NE(last, 0);
    const QStringList descriptors = descriptorTargets(last);
    closeAllCopies();

    EXPECT_EQ(reports(QStringLiteral("*.env")).size(), 6) << "each job once";
    const QString out = output();
    EXPECT_EQ(out.count(QStringLiteral("FTP upload check takes the former copy's memory of 4 files")), 1)
        << out.toStdString();
    EXPECT_EQ(out.count(QStringLiteral("FTP upload check takes the former copy's memory of 2 files")), 1)
        << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("starts without the former copy's memory")))
        << out.toStdString();

    const QList<QStringList> cut = sessions();
    ASSERT_GE(cut.size(), 4) << server->commands().join(QLatin1Char('\n')).toStdString();
    const QStringList looks{QStringLiteral("MLSD"), QStringLiteral("MLST"), QStringLiteral("SIZE"),
                            QStringLiteral("MDTM")};
    const auto looksAfterFirstDownload = [&](const QStringList& session) {
        const qsizetype retr = session.indexOf(QStringLiteral("RETR"));
        int count = 0;
        for (qsizetype i = retr < 0 ? session.size() : retr; i < session.size(); ++i)
            count += looks.contains(session.at(i)) ? 1 : 0;
        return count;
    };
    // The first copy had never seen the jobs: it looked again once the settle time was over.
    EXPECT_GE(looksAfterFirstDownload(cut.at(0)), 1) << cut.at(0).join(QLatin1Char(' ')).toStdString();
    for (int copy = 1; copy <= 2; ++copy) {
        EXPECT_EQ(cut.at(copy).count(QStringLiteral("RETR")), 2)
            << cut.at(copy).join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(looksAfterFirstDownload(cut.at(copy)), 0)
            << "copy " << copy + 1 << ": " << cut.at(copy).join(QLatin1Char(' ')).toStdString();
    }

    EXPECT_TRUE(descriptors.filter(QStringLiteral("memfd:")).isEmpty())
        << descriptors.join(QLatin1Char('\n')).toStdString();
    for (const QString& report : reports(QStringLiteral("*"))) {
        const QByteArray text = work.read(QStringLiteral("reports/") + report);
        EXPECT_TRUE(
            text.contains(report.endsWith(QLatin1String(".env")) ? "QT_QPA_PLATFORM=offscreen" : " -> "))
            << report.toStdString() << " is a report";
        EXPECT_FALSE(text.contains(HandOverVariable.toLatin1())) << report.toStdString();
        EXPECT_FALSE(text.contains("memfd:")) << report.toStdString() << "\n" << text.toStdString();
    }
}

// The second of two jobs is settled for the first copy when a client starts to upload it again;
// the first copy restarts after the first job and hands its memory over. The new copy lists
// the file mid-upload: its facts differ from those handed over, so it is new to that copy,
// which finds it in use. The engine gets the whole new upload once, never a part of it.
TEST_F(RestartHandOverTest, AFileRewrittenAcrossTheRestartIsCaughtInUse)
{
    const QByteArray old = job("#sleep-ms: 1500\n", 8 * 1024);
    work.write(QStringLiteral("server/in/a.tlx"), old);
    work.write(QStringLiteral("server/in/b.tlx"), old);
    const QByteArray fresh = job("fresh\n", 48 * 1024);
    const QString source = work.write(QStringLiteral("client/new.tlx"), fresh);
    startServer();
    startAgent({QStringLiteral("-RESTART=1")});

    // The first copy's second look, after its settle time, found both files settled; the job
    // it fetched first then holds the engine for 1.5 s. The client starts to upload the other
    // one meanwhile, for some ten seconds: over the restart and the new copy's first look.
    ASSERT_TRUE(waitFor([&] { return server->commands({QStringLiteral("MLSD")}).size() >= 2; }))
        << output().toStdString();
    const QStringList downloads = server->commands({QStringLiteral("RETR")});
    ASSERT_EQ(downloads.size(), 1) << downloads.join(QLatin1Char(' ')).toStdString();
    const QString first = downloads.first().section(QLatin1Char(' '), 1);
    const QString other = first == QLatin1String("a.tlx") ? QStringLiteral("b.tlx") : QStringLiteral("a.tlx");
    QProcess uploader;
    uploader.setProcessChannelMode(QProcess::MergedChannels);
    uploader.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral(FTP_SLOW_UPLOAD_SCRIPT), QString::number(server->port()), server->user(),
                    server->password(), QStringLiteral("in/") + other, source, QStringLiteral("512"),
                    QStringLiteral("100")});
    ASSERT_TRUE(uploader.waitForStarted());
    ASSERT_TRUE(uploader.waitForFinished(WaitMs)) << "the upload ends";
    EXPECT_EQ(uploader.exitCode(), 0) << uploader.readAll().toStdString();
    ASSERT_TRUE(waitFor([&] { return serverJobs() == 0 && enginePaths().size() >= 2; }))
        << output().toStdString();
    closeAllCopies();

    EXPECT_EQ(enginePaths().filter(QLatin1Char('/') + other).size(), 1)
        << enginePaths().join(QLatin1Char(' ')).toStdString();
    QByteArray printed = work.read(QStringLiteral("backup/") + other);
    printed.replace("\r\n", "\n"); // the text transfer's line ends
    EXPECT_EQ(printed.size(), fresh.size());
    EXPECT_TRUE(printed == fresh) << "the engine got the whole new upload";
    EXPECT_TRUE(logText().contains(QLatin1Char(' ') + other + QStringLiteral(" *file in use* *skip*")))
        << logText().toStdString();
    EXPECT_TRUE(
        output().contains(QStringLiteral("FTP upload check takes the former copy's memory of 1 file")))
        << output().toStdString();
}

} // namespace
