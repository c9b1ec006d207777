#include "FtpTestServer.h"

#include <QDeadlineTimer>
#include <QFile>

FtpTestServer::FtpTestServer(QString root, QStringList behaviours)
    : m_root(std::move(root)), m_behaviours(std::move(behaviours))
{
}

FtpTestServer::~FtpTestServer()
{
    stop();
}

bool FtpTestServer::start(quint16 port)
{
    stop();
    const QString portFile = m_work.filePath(QStringLiteral("port"));
    QFile::remove(portFile);
    QStringList args{QStringLiteral(FTP_TEST_SERVER_SCRIPT),
                     QStringLiteral("--root"),
                     m_root,
                     QStringLiteral("--user"),
                     User,
                     QStringLiteral("--password"),
                     Password,
                     QStringLiteral("--port"),
                     QString::number(port),
                     QStringLiteral("--port-file"),
                     portFile,
                     QStringLiteral("--command-log"),
                     m_work.filePath(QStringLiteral("commands"))};
    args << m_behaviours;
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardOutputFile(m_work.filePath(QStringLiteral("output")), QIODevice::Append);
    m_process.start(QStringLiteral("/usr/bin/python3"), args);
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("python3 did not start: ") + m_process.errorString();
        return false;
    }
    // The script writes the port file once it listens; it is renamed into place whole.
    const QDeadlineTimer deadline(20000);
    while (!QFile::exists(portFile)) {
        if (m_process.waitForFinished(25) || deadline.hasExpired()) {
            QFile out(m_work.filePath(QStringLiteral("output")));
            out.open(QIODevice::ReadOnly);
            m_error =
                QStringLiteral("the FTP test server did not come up: ") + QString::fromUtf8(out.readAll());
            stop();
            return false;
        }
    }
    QFile f(portFile);
    f.open(QIODevice::ReadOnly);
    m_port = static_cast<quint16>(f.readAll().trimmed().toUInt());
    return m_port != 0;
}

void FtpTestServer::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

bool FtpTestServer::running() const
{
    return m_process.state() != QProcess::NotRunning;
}

bool FtpTestServer::waitForExit(int milliseconds)
{
    return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(milliseconds);
}

QStringList FtpTestServer::commands() const
{
    QFile f(m_work.filePath(QStringLiteral("commands")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines;
}

QStringList FtpTestServer::commands(const QStringList& verbs) const
{
    QStringList picked;
    for (const QString& line : commands()) {
        if (verbs.contains(line.section(QLatin1Char(' '), 0, 0).toUpper()))
            picked << line;
    }
    return picked;
}
