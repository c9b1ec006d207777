// The programs the real agent starts for the files it takes ("-EXEC=" program, batch file,
// associated program) never see the token key, while the rest of its environment reaches them.
#include "NotifySocket.h"
#include "TempFolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <signal.h>

namespace {

constexpr int WaitMs = 60000; // a guard against a hang, not a measure

struct ChildCase {
    const char* name;
    const char* dropped; // the file put in the drop folder
    bool exec;           // handed to a "-EXEC=" program, else taken in the default mode
};

class ChildEnvironment : public ::testing::TestWithParam<ChildCase> {
protected:
    QString dropDir() const { return work.file(QStringLiteral("drop")); }
    QString report() const { return work.file(QStringLiteral("child.env")); }

    // A shell script that writes its environment to the report, whole or not at all.
    QByteArray reporter() const
    {
        const QByteArray target = QFile::encodeName(report());
        return "#!/bin/sh\n/usr/bin/env > '" + target + ".part' && /bin/mv '" + target + ".part' '" + target +
               "'\n";
    }
    QString writeProgram(const QString& name)
    {
        const QString path = work.write(name, reporter());
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
        return path;
    }

    // Runs the agent on one file of the case's kind, with the extra variables in its
    // environment, and returns the environment its started program saw, one variable a line.
    QStringList childEnvironment(const ChildCase& c, const QMap<QString, QString>& extra = {})
    {
        QDir().mkpath(dropDir());
        QStringList words = {QStringLiteral("-DIR=") + dropDir(), QStringLiteral("-PREFIX=a.*"),
                             QStringLiteral("-NOMODAL"),
                             QStringLiteral("-LOGFILE=") + work.file(QStringLiteral("agent.log"))};

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("COMSPEC"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("PELLAX_TOKEN_KEY"), QStringLiteral("0123456789abcdef"));
        env.insert(QStringLiteral("PELLAX_TOKEN_KEY_FILE"), work.file(QStringLiteral("token.key")));
        env.insert(QStringLiteral("PELLAX_CHILD_MARK"), QStringLiteral("inherited"));
        for (auto it = extra.begin(); it != extra.end(); ++it)
            env.insert(it.key(), it.value());
        if (c.exec) {
            words << QStringLiteral("-EXEC=") + writeProgram(QStringLiteral("report-env"));
            work.write(QStringLiteral("drop/") + QString::fromLatin1(c.dropped), "a document\n");
        } else if (QString::fromLatin1(c.dropped).endsWith(QLatin1String(".bat"))) {
            work.write(QStringLiteral("drop/") + QString::fromLatin1(c.dropped), reporter());
        } else {
            // The stand-in opener, first on the search path.
            writeProgram(QStringLiteral("bin/xdg-open"));
            env.insert(QStringLiteral("PATH"), work.file(QStringLiteral("bin")) + QLatin1Char(':') +
                                                   env.value(QStringLiteral("PATH")));
            work.write(QStringLiteral("drop/") + QString::fromLatin1(c.dropped), "a document\n");
        }

        QProcess agent;
        agent.setProcessEnvironment(env);
        agent.setWorkingDirectory(work.path());
        agent.setStandardOutputFile(QProcess::nullDevice());
        agent.setStandardErrorFile(work.file(QStringLiteral("stderr.txt")));
        agent.start(QStringLiteral(PELLAX_AGENT), words);
        if (!agent.waitForStarted())
            return {QStringLiteral("the agent did not start")};
        const QDeadlineTimer deadline(WaitMs);
        while (!QFile::exists(report()) && !deadline.hasExpired() && agent.state() == QProcess::Running)
            QThread::msleep(20);
        ::kill(pid_t(agent.processId()), SIGTERM);
        if (!agent.waitForFinished(WaitMs))
            return {QStringLiteral("the agent did not end")};
        if (!QFile::exists(report()))
            return {QStringLiteral("no report: ") +
                    QString::fromLocal8Bit(work.read(QStringLiteral("stderr.txt")))};
        return QString::fromLocal8Bit(work.read(QStringLiteral("child.env"))).split(QLatin1Char('\n'));
    }

    TestFolder work;
};

TEST_P(ChildEnvironment, TheTokenKeyStaysWithTheAgent)
{
    const QStringList childEnv = childEnvironment(GetParam());
    EXPECT_TRUE(childEnv.contains(QStringLiteral("PELLAX_CHILD_MARK=inherited"))) << "the rest is inherited";
    EXPECT_TRUE(childEnv.filter(QStringLiteral("PELLAX_TOKEN_KEY")).isEmpty())
        << childEnv.filter(QStringLiteral("PELLAX_TOKEN_KEY")).join(QLatin1Char(' ')).toStdString();
}

// Under systemd the notification socket and the watchdog are the agent's: a started program
// that wrote to them would speak for the service.
TEST_P(ChildEnvironment, TheServiceManagersVariablesStayWithTheAgent)
{
    NotifySocket manager(work.file(QStringLiteral("notify")));
    ASSERT_TRUE(manager.isOpen());
    const QStringList childEnv = childEnvironment(
        GetParam(), {{QStringLiteral("NOTIFY_SOCKET"), QString::fromLocal8Bit(manager.path())},
                     {QStringLiteral("WATCHDOG_USEC"), QStringLiteral("30000000")}});
    EXPECT_TRUE(childEnv.contains(QStringLiteral("PELLAX_CHILD_MARK=inherited")))
        << childEnv.join(QLatin1Char(' ')).toStdString();
    for (const char* variable : {"NOTIFY_SOCKET=", "WATCHDOG_USEC=", "WATCHDOG_PID="})
        EXPECT_TRUE(childEnv.filter(QString::fromLatin1(variable)).isEmpty()) << variable;
}

INSTANTIATE_TEST_SUITE_P(Programs, ChildEnvironment,
                         ::testing::Values(ChildCase{"ExecProgram", "a.txt", true},
                                           ChildCase{"BatchFile", "a.bat", false},
                                           ChildCase{"AssociatedProgram", "a.txt", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
