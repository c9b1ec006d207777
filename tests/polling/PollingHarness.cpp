/*
 * Builds a polling session around two temporary folders and reads back what it leaves there. The
 * constructor fills the settings and points the scripted engine's call log into the work folder.
 * The readers parse those files afresh on each call, so a test sees the state so far.
 */
#include "PollingHarness.h"

#include <QDir>
#include <QFile>

PollingHarness::PollingHarness()
{
    AgentSettings& s = context.settings;
    s.inputDir = drop.dir();
    s.filePattern = QStringLiteral("*.tlx");
    // The folder and the pattern are joined without a separator, so dir() has to end in a slash.
    s.scanMask = s.inputDir + s.filePattern;
    s.engineDll = QStringLiteral(PELLAX_SCRIPTED_ENGINE);
    s.logFile = work.file(QStringLiteral("session.log"));
    context.log.setLogFile(s.logFile);
    s.backupDir = work.dir() + QStringLiteral("backup/");
    QDir().mkpath(s.backupDir);
    context.programPath = QStringLiteral("/opt/pellax/bin/pellax");
    context.poll.savedInterval = 2000;
    qputenv("PELLAX_SCRIPTED_LOG", work.file(QStringLiteral("calls.log")).toLocal8Bit());
    // The window's close runs the close query, then the close handler, as the real window does.
    view.onClose = [this] {
        bool canClose = false;
        shutdown.FormCloseQuery(canClose);
        if (canClose)
            shutdown.FormClose();
    };
}

PollingHarness::~PollingHarness()
{
    qunsetenv("PELLAX_SCRIPTED_LOG");
}

QString PollingHarness::dropJob(const QString& name, const QByteArray& directives)
{
    return drop.write(name, QByteArray("spool job ") + name.toUtf8() + "\n" + directives);
}

QStringList PollingHarness::printedNames() const
{
    QStringList names;
    for (const QString& line :
         QString::fromLocal8Bit(work.read(QStringLiteral("calls.log"))).split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("printFileStat ")))
            continue;
        // The path is the second blank-separated field, so a job path with a blank in it would be
        // cut short.
        const QString path = line.section(QLatin1Char(' '), 1, 1);
        names << path.section(QLatin1Char('/'), -1);
    }
    return names;
}

QStringList PollingHarness::logLines() const
{
    QStringList lines =
        QString::fromLocal8Bit(work.read(QStringLiteral("session.log"))).split(QStringLiteral("\r\n"));
    // A closing line break leaves an empty last element, and so does an empty log, which thus
    // yields an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList PollingHarness::dropFolderNames() const
{
    return QDir(drop.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}
