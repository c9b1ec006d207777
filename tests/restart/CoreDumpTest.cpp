// The real agent leaves no core file when it crashes (its memory holds the password and the
// token key), while the programs it starts keep the core limit it was given.
#include "AgentEnvironment.h"
#include "TempFolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

namespace {

constexpr int WaitMs = 60000; // a guard against a hang, not a measure

// Runs in the started child: as if the operator had said "ulimit -c unlimited".
void allowCoreFiles()
{
    const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    ::setrlimit(RLIMIT_CORE, &unlimited);
}

bool waitFor(const std::function<bool()>& condition)
{
    const QDeadlineTimer deadline(WaitMs);
    while (!condition() && !deadline.hasExpired())
        QThread::msleep(20);
    return condition();
}

QStringList coreFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("core*")}, QDir::Files);
}

class CoreDump : public ::testing::Test {
protected:
    void start(QProcess& process, const QString& program, const QStringList& arguments, const QString& folder)
    {
        QDir().mkpath(folder);
        QProcessEnvironment env = agentEnvironment(QString(), Display::Removed);
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(folder);
        process.setChildProcessModifier(allowCoreFiles);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(program, arguments);
        ASSERT_TRUE(process.waitForStarted());
    }
    QStringList agentWords(const QStringList& extra) const
    {
        QDir().mkpath(work.file(QStringLiteral("drop")));
        return QStringList{QStringLiteral("-DIR=") + work.file(QStringLiteral("drop")),
                           QStringLiteral("-NOMODAL"), QStringLiteral("-PREFIX=a.*"),
                           QStringLiteral("-PASS=secret-in-memory"),
                           QStringLiteral("-LOGFILE=") + work.file(QStringLiteral("agent.log"))} +
               extra;
    }

    TestFolder work;
};

TEST_F(CoreDump, ACrashedAgentLeavesNoCoreFile)
{
    // The same crash of another program shows that this system writes core files at all.
    const QString control = work.file(QStringLiteral("control"));
    QProcess sleeper;
    start(sleeper, QStringLiteral("/bin/sleep"), {QStringLiteral("30")}, control);
    ::kill(pid_t(sleeper.processId()), SIGSEGV);
    ASSERT_TRUE(sleeper.waitForFinished(WaitMs));
    if (!waitFor([&] { return !coreFiles(control).isEmpty(); }))
        GTEST_SKIP() << "skipped: this system writes no core file into the crashed program's folder "
                        "(see kernel.core_pattern), so an agent's missing core file proves nothing";

    const QString folder = work.file(QStringLiteral("agent"));
    QProcess agent;
    start(agent, QStringLiteral(PELLAX_AGENT), agentWords({}), folder);
    // The log's header is written once start-up is through, the password read.
    ASSERT_TRUE(waitFor([&] { return QFile::exists(work.file(QStringLiteral("agent.log"))); }));
    ::kill(pid_t(agent.processId()), SIGSEGV);
    ASSERT_TRUE(agent.waitForFinished(WaitMs));
    EXPECT_EQ(agent.exitStatus(), QProcess::CrashExit);
    // A core file is written before the parent learns of the end; give it the same time anyway.
    QThread::msleep(200);
    EXPECT_EQ(coreFiles(folder), QStringList());
}

TEST_F(CoreDump, ProgramsTheAgentStartsKeepTheCoreLimitItWasGiven)
{
    const QString report = work.file(QStringLiteral("limit.txt"));
    const QString program =
        work.write(QStringLiteral("report-limit"), "#!/bin/sh\nulimit -c > '" + QFile::encodeName(report) +
                                                       ".part' && mv '" + QFile::encodeName(report) +
                                                       ".part' '" + QFile::encodeName(report) + "'\n");
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
    work.write(QStringLiteral("drop/a.txt"), "a document\n");

    QProcess agent;
    start(agent, QStringLiteral(PELLAX_AGENT), agentWords({QStringLiteral("-EXEC=") + program}),
          work.file(QStringLiteral("agent")));
    const bool reported = waitFor([&] { return QFile::exists(report); });
    ::kill(pid_t(agent.processId()), SIGTERM);
    ASSERT_TRUE(agent.waitForFinished(WaitMs));
    ASSERT_TRUE(reported);
    EXPECT_EQ(work.read(QStringLiteral("limit.txt")), QByteArray("unlimited\n"));
}

} // namespace
