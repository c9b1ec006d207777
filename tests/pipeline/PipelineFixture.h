#pragma once
#include "AgentContext.h"
#include "RecordingMessages.h"
#include "RecordingView.h"
#include "TempFolder.h"
#include "engine/EngineBinding.h"
#include "pipeline/Pipeline.h"
#include "restart/QProcessLauncher.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

// The spool folders of one test, a session log, and the pipeline with the scripted engine.
// Folder settings are given in the backslash form that the command line leaves them in.
class PipelineFixture : public ::testing::Test {
protected:
    static QString backslashed(QString path) { return path.replace(QLatin1Char('/'), QLatin1Char('\\')); }

    void SetUp() override
    {
        for (const char* sub : {"in", "backup", "error", "logs"})
            QDir().mkpath(folder.file(QString::fromLatin1(sub)));
        qputenv("PELLAX_SCRIPTED_LOG", QFile::encodeName(folder.file(QStringLiteral("engine-calls.txt"))));
        qunsetenv("PELLAX_SCRIPTED_VERSION");
        AgentSettings& s = context.settings;
        s.engineDll = QStringLiteral(PELLAX_BIN_DIR "/libscripted.so");
        s.inputDir = folder.file(QStringLiteral("in/"));
        s.backupDir = backslashed(folder.file(QStringLiteral("backup/")));
        s.errorDir = backslashed(folder.file(QStringLiteral("error/")));
        s.logFile = backslashed(folder.file(QStringLiteral("logs/agent.log")));
        context.log.setLogFile(s.logFile);
    }

    void TearDown() override
    {
        m_pipeline.reset();
        m_engine.reset();
        if (m_resident)
            m_resident->unload();
        qunsetenv("PELLAX_SCRIPTED_LOG");
        qunsetenv("PELLAX_SCRIPTED_VERSION");
    }

    // Holds a second handle on the engine library, so that the engine keeps its memory of the
    // last job (and that job's trace directives) across the agent's unload and reload.
    // The handle goes through a link of its own: the loader sees the same library, while Qt
    // keeps the two handles apart.
    void keepEngineResident()
    {
        const QString link = folder.file(QStringLiteral("resident-engine.so"));
        ASSERT_TRUE(QFile::link(context.settings.engineDll, link));
        m_resident = std::make_unique<QLibrary>(link);
        ASSERT_TRUE(m_resident->load()) << qPrintable(m_resident->errorString());
    }

    // The engine and pipeline are made on first use, after a test has set what it needs.
    Pipeline& pipeline()
    {
        if (!m_pipeline) {
            m_engine = std::make_unique<EngineBinding>(context);
            m_pipeline = std::make_unique<Pipeline>(context, *m_engine, m_programs);
        }
        return *m_pipeline;
    }
    EngineBinding& engine()
    {
        pipeline();
        return *m_engine;
    }

    QString writeInput(const QString& name, const QByteArray& content)
    {
        return folder.write(QStringLiteral("in/") + name, content);
    }
    QString input(const QString& name) const { return folder.file(QStringLiteral("in/") + name); }
    bool inBackup(const QString& name) const { return folder.exists(QStringLiteral("backup/") + name); }
    bool inErrors(const QString& name) const { return folder.exists(QStringLiteral("error/") + name); }

    // The session log split at its CR LF line ends (a last line without one is kept too).
    QStringList logLines() const
    {
        QString text = QString::fromLocal8Bit(folder.read(QStringLiteral("logs/agent.log")));
        QStringList lines = text.split(QStringLiteral("\r\n"));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    QString logText() const { return QString::fromLocal8Bit(folder.read(QStringLiteral("logs/agent.log"))); }
    QStringList engineCalls() const
    {
        return QString::fromLocal8Bit(folder.read(QStringLiteral("engine-calls.txt")))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    int callsStartingWith(const QString& prefix) const
    {
        int count = 0;
        for (const QString& call : engineCalls())
            count += call.startsWith(prefix) ? 1 : 0;
        return count;
    }

    // The beginning of every file's line: stamp, number, name and file date.
    static QString lineStart(int number, const QString& name)
    {
        return QStringLiteral("^[^:]+ \\d\\d:\\d\\d:\\d\\d: File #") + QString::number(number) +
               QLatin1Char(' ') + QRegularExpression::escape(name) + QStringLiteral(" \\([^)]+\\) ");
    }
    static bool anyLineMatches(const QStringList& lines, const QString& pattern)
    {
        const QRegularExpression re(pattern);
        for (const QString& line : lines)
            if (re.match(line).hasMatch())
                return true;
        return false;
    }

    TestFolder folder;
    RecordingView view;
    RecordingMessages messages;
    AgentContext context{view, messages};

private:
    QProcessLauncher m_programs;
    std::unique_ptr<EngineBinding> m_engine;
    std::unique_ptr<Pipeline> m_pipeline;
    std::unique_ptr<QLibrary> m_resident;
};

// Another process that holds a file open for writing until it is destroyed.
class WriterProcess {
public:
    explicit WriterProcess(const QString& path)
    {
        m_process.start(QStringLiteral("/bin/sh"),
                        {QStringLiteral("-c"), QStringLiteral("exec 3>>\"$1\"; echo ready; exec sleep 60"),
                         QStringLiteral("sh"), path});
        m_ready = m_process.waitForStarted() && m_process.waitForReadyRead(10000) &&
                  m_process.readAll().startsWith("ready");
    }
    ~WriterProcess()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    bool ready() const { return m_ready; }

private:
    QProcess m_process;
    bool m_ready = false;
};
