#pragma once
#include "AgentContext.h"
#include "FtpTestServer.h"
#include "QtPrinters.h"
#include "RecordingLauncher.h"
#include "RecordingMessages.h"
#include "RecordingView.h"
#include "TempFolder.h"
#include "TestName.h"
#include "TraceCapture.h"
#include "engine/EngineBinding.h"
#include "ftp/FtpClient.h"
#include "ftp/FtpPass.h"
#include "pipeline/Pipeline.h"
#include "restart/AgentRestart.h"
#include "restart/QProcessLauncher.h"

#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

// A server that states no size or time: neither by SIZE and MDTM nor in a machine listing.
inline QStringList serverWithoutSizes()
{
    QStringList behaviours;
    for (const char* command : {"SIZE", "MDTM", "MLST", "MLSD"})
        behaviours << QStringLiteral("--unknown") << QString::fromLatin1(command);
    return behaviours;
}

// A server that states sizes and times by SIZE and MDTM only.
inline QStringList serverWithoutMachineListing()
{
    return {QStringLiteral("--unknown"), QStringLiteral("MLST"), QStringLiteral("--unknown"),
            QStringLiteral("MLSD")};
}

// One agent in FTP mode against its own server: the real pipeline with the scripted engine,
// a recording window and message box, and Timer1. The pass is driven directly, as a tick of
// Timer1 would: the timer is switched off and given the poll interval first.
class FtpPassFixture : public ::testing::Test {
protected:
    static constexpr std::chrono::milliseconds Stall{2000};

    void SetUp() override
    {
        for (const char* sub : {"server/in", "temp", "backup", "logs"})
            QDir().mkpath(work.file(QString::fromLatin1(sub)));
        qputenv("PELLAX_SCRIPTED_LOG", QFile::encodeName(work.file(QStringLiteral("engine-calls.txt"))));
        AgentSettings& s = context.settings;
        s.engineDll = QStringLiteral(PELLAX_BIN_DIR "/libscripted.so");
        s.ftpHost = QStringLiteral("127.0.0.1");
        s.hostLabel = s.ftpHost;
        s.inputDir = QStringLiteral("/in");
        s.filePattern = QStringLiteral("*.tlx");
        s.tempDir = work.file(QStringLiteral("temp/"));
        s.backupDir = work.file(QStringLiteral("backup/"));
        s.logFile = work.file(QStringLiteral("logs/agent.log"));
        context.log.setLogFile(s.logFile);
        context.poll.savedInterval = 2000;
    }

    void TearDown() override { qunsetenv("PELLAX_SCRIPTED_LOG"); }

    // Starts the server on the "server" folder and points the settings at it.
    void startServer(QStringList behaviours = {}, FtpTestServer::Kind kind = FtpTestServer::Kind::Pyftpdlib)
    {
        server =
            std::make_unique<FtpTestServer>(work.file(QStringLiteral("server")), std::move(behaviours), kind);
        ASSERT_TRUE(server->start()) << server->error().toStdString();
        context.settings.ftpPort = server->port();
        context.settings.ftpUser = server->user();
        context.settings.ftpPassword = server->password();
    }

    // Steps 1 and 2 of a tick, then the FTP pass; true when the pass went on to the common tail.
    bool runPass()
    {
        build();
        pollTimer.startOfPass();
        view.startTrayAnimation(); // step 2 of the tick; failure paths of the pass stop it
        flags = PassFlags{};
        return pass->run(flags);
    }

    void build()
    {
        if (pass)
            return;
        engine = std::make_unique<EngineBinding>(context);
        pipeline = std::make_unique<Pipeline>(context, *engine, programs);
        restart = std::make_unique<AgentRestart>(context, *engine, launcher);
        ftp = std::make_unique<FtpClient>(Stall);
        pass = std::make_unique<FtpPass>(context, *pipeline, *engine, *restart, pollTimer, *ftp);
    }

    QString serverFile(const QString& name) const { return QStringLiteral("server/") + name; }
    void putOnServer(const QString& name, const QByteArray& content = "job\n")
    {
        work.write(serverFile(name), content);
    }
    bool onServer(const QString& name) const { return work.exists(serverFile(name)); }
    bool inBackup(const QString& name) const { return work.exists(QStringLiteral("backup/") + name); }
    QStringList tempFiles() const
    {
        return QDir(work.file(QStringLiteral("temp")))
            .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    QString logText() const { return QString::fromLocal8Bit(work.read(QStringLiteral("logs/agent.log"))); }
    // Every file below the test's folder whose name is `name`, wherever it landed.
    QStringList filesNamed(const QString& name) const
    {
        QStringList found;
        QDirIterator it(work.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            if (it.fileName() == name)
                found << it.filePath();
        }
        return found;
    }
    // Lets events run for a while, as the time between two ticks.
    static void pumpFor(int milliseconds)
    {
        QEventLoop loop;
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // How often the engine was handed a job of this name.
    int engineCalls(const QString& name) const
    {
        int calls = 0;
        const QString text = QString::fromUtf8(work.read(QStringLiteral("engine-calls.txt")));
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("printFileStat ")) &&
                line.contains(QLatin1Char('/') + name + ' '))
                ++calls;
        }
        return calls;
    }
    QString lostText() const
    {
        return QStringLiteral("Lost connection, retry login in %1 sec...")
            .arg(context.poll.savedInterval / 1000);
    }

    TestFolder work;
    RecordingView view;
    RecordingMessages messages;
    AgentContext context{view, messages};
    RecordingLauncher launcher; // the self-restart
    QProcessLauncher programs;  // batch files and other programs really run
    PollTimer pollTimer{context.poll, {}};
    const QTimer& timer1 = pollTimer.Timer1();
    PassFlags flags;
    std::unique_ptr<FtpTestServer> server;
    std::unique_ptr<EngineBinding> engine;
    std::unique_ptr<Pipeline> pipeline;
    std::unique_ptr<AgentRestart> restart;
    std::unique_ptr<FtpClient> ftp;
    std::unique_ptr<FtpPass> pass;
};
