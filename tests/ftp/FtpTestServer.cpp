/*
 * Runs a real FTP server as a child process for one test and tells the test what that server was
 * sent. start() ends the process of an earlier start, then takes the vsftpd or the Pyftpdlib way
 * by kind. Either way writes its files to the temporary folder, launches the process and blocks
 * until the server has shown that it listens: by its own greeting, or by a port file. The commands
 * are read back from a log in the same folder, so they can still be asked for after stop(). The
 * certificate paths are read only while a start is prepared, hence requireTls() comes first.
 */
#include "FtpTestServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <csignal>

#include <Poco/Exception.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>

namespace {

const QString VsftpdProgram = QStringLiteral("/usr/sbin/vsftpd");

// A port nobody listens on just now (the server binds it a moment later).
quint16 freePort()
{
    // Port 0 lets the system choose; the number has to be read before the probe is closed.
    Poco::Net::ServerSocket probe(Poco::Net::SocketAddress(std::string("127.0.0.1"), 0));
    const quint16 port = probe.address().port();
    probe.close();
    return port;
}

// The first line a server on the port sends, without its line end; empty when nothing
// answers within a second.
QByteArray greetingAt(quint16 port)
{
    try {
        Poco::Net::StreamSocket s;
        s.connect(Poco::Net::SocketAddress(std::string("127.0.0.1"), port), Poco::Timespan(1, 0));
        s.setReceiveTimeout(Poco::Timespan(1, 0));
        QByteArray line;
        char buffer[256];
        // TCP may deliver the greeting in pieces, so reading goes on until the line end is there
        // or the peer closes.
        while (!line.contains('\n')) {
            const int n = s.receiveBytes(buffer, sizeof buffer);
            if (n <= 0)
                break;
            line.append(buffer, n);
        }
        // trimmed() also takes off the CR that FTP puts before the line feed, so callers can
        // compare with the bare text.
        return line.left(line.indexOf('\n')).trimmed();
    } catch (const Poco::Exception&) {
        return {};
    }
}

} // namespace

FtpTestServer::FtpTestServer(QString root, QStringList behaviours, Kind kind)
    : m_root(std::move(root)), m_kind(kind), m_behaviours(std::move(behaviours))
{
}

bool FtpTestServer::vsftpdInstalled()
{
    return QFileInfo(VsftpdProgram).isExecutable();
}

QString FtpTestServer::user() const
{
    // The vsftpd configuration below turns local accounts off, which leaves the anonymous login.
    return m_kind == Kind::Vsftpd ? QStringLiteral("anonymous") : User;
}

QString FtpTestServer::password() const
{
    return m_kind == Kind::Vsftpd ? QStringLiteral("agent@example.org") : Password;
}

FtpTestServer::~FtpTestServer()
{
    stop();
}

bool FtpTestServer::start(quint16 port)
{
    // QProcess does not start a second program while one is running, so a restart of this object
    // has to end the old one first.
    stop();
    return m_kind == Kind::Vsftpd ? startVsftpd(port) : startPyftpdlib(port);
}

bool FtpTestServer::startVsftpd(quint16 port)
{
    if (!vsftpdInstalled()) {
        m_error = QStringLiteral("vsftpd is not installed");
        return false;
    }
    // A free port is only free when it is probed: another test may bind it before vsftpd
    // does. Such a start ends at once with a bind failure and is tried again on another port.
    const int attempts = port ? 1 : 5;
    // A port the caller names gets a single try, since no other would do; with port 0 there are up
    // to five, each on a newly probed port.
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        const VsftpdStart result = startVsftpdOnce(port ? port : freePort());
        if (result == VsftpdStart::Listening)
            return true;
        // Only a taken port is worth another try: a missing program or an unwritable file would
        // fail the same way on the next one.
        if (result == VsftpdStart::Failed)
            return false;
    }
    return false;
}

FtpTestServer::VsftpdStart FtpTestServer::startVsftpdOnce(quint16 port)
{
    m_port = port;
    // The greeting names this instance, so that a server of another test that holds the
    // port is never taken for ours.
    static int instances = 0;
    // The process id tells test programs running side by side apart, the counter the starts within
    // one of them. In process 4711 the second start gets "pellax test vsftpd 4711-2", also when it
    // is just a retry of the first.
    const QString banner =
        QStringLiteral("pellax test vsftpd %1-%2").arg(QCoreApplication::applicationPid()).arg(++instances);
    const QString config = m_work.filePath(QStringLiteral("vsftpd.conf"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = QStringLiteral("cannot write the vsftpd configuration");
        return VsftpdStart::Failed;
    }
    // background=NO keeps vsftpd the direct child of m_process, without which stop(), pause() and
    // the check for an early end would miss it. log_ftp_protocol=YES, with the log file named
    // here, gives the lines that commands() picks apart.
    const QStringList lines{QStringLiteral("listen=YES"),
                            QStringLiteral("listen_ipv6=NO"),
                            QStringLiteral("listen_address=127.0.0.1"),
                            QStringLiteral("listen_port=%1").arg(m_port),
                            QStringLiteral("background=NO"),
                            QStringLiteral("run_as_launching_user=YES"),
                            QStringLiteral("anonymous_enable=YES"),
                            QStringLiteral("local_enable=NO"),
                            QStringLiteral("no_anon_password=YES"),
                            QStringLiteral("anon_root=") + m_root,
                            QStringLiteral("write_enable=YES"),
                            QStringLiteral("anon_other_write_enable=YES"),
                            QStringLiteral("anon_upload_enable=YES"),
                            QStringLiteral("anon_umask=022"),
                            QStringLiteral("anon_world_readable_only=NO"),
                            QStringLiteral("seccomp_sandbox=NO"),
                            QStringLiteral("xferlog_enable=YES"),
                            QStringLiteral("xferlog_std_format=NO"),
                            QStringLiteral("log_ftp_protocol=YES"),
                            QStringLiteral("vsftpd_log_file=") +
                                m_work.filePath(QStringLiteral("vsftpd.log")),
                            QStringLiteral("syslog_enable=NO"),
                            QStringLiteral("pasv_enable=YES"),
                            QStringLiteral("ftpd_banner=") + banner};
    QStringList all = lines;
    // Of the behaviours only this one has a vsftpd setting here; others in the list have no effect
    // on this kind.
    if (m_behaviours.contains(QStringLiteral("--no-delete")))
        all << QStringLiteral("cmds_denied=DELE");
    if (!m_tlsCertificate.isEmpty())
        all << QStringLiteral("ssl_enable=YES") << QStringLiteral("allow_anon_ssl=YES")
            << QStringLiteral("force_anon_logins_ssl=YES") << QStringLiteral("force_anon_data_ssl=YES")
            << QStringLiteral("rsa_cert_file=") + m_tlsCertificate
            << QStringLiteral("rsa_private_key_file=") + m_tlsKey;
    f.write(all.join(QLatin1Char('\n')).toUtf8() + '\n');
    // Closing flushes the file, so vsftpd finds the whole configuration when it starts.
    f.close();
    const QString outputPath = m_work.filePath(QStringLiteral("output"));
    // The output file is opened for appending and quoted in the error below, so what an earlier
    // attempt wrote must go first.
    QFile::remove(outputPath);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardOutputFile(outputPath, QIODevice::Append);
    m_process.start(VsftpdProgram, {config});
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("vsftpd did not start: ") + m_process.errorString();
        return VsftpdStart::Failed;
    }
    const QByteArray expected = "220 " + banner.toUtf8();
    const QDeadlineTimer deadline(20000);
    QByteArray greeting;
    // Someone else's server, or a listener that says nothing, gives a different or empty greeting,
    // so the loop goes on until our own process ends or the 20 seconds are over. For a silent
    // listener greetingAt() gives up after about a second, and the wait below then notices that
    // vsftpd has ended.
    while ((greeting = greetingAt(m_port)) != expected) {
        // This wait is both the pause between two looks at the port and the check for an early
        // end.
        const bool ended = m_process.waitForFinished(25);
        if (ended || deadline.hasExpired()) {
            QFile out(outputPath);
            out.open(QIODevice::ReadOnly);
            m_error = QStringLiteral("vsftpd did not come up on port %1").arg(m_port);
            if (ended)
                m_error += QStringLiteral(" (exit code %1)").arg(m_process.exitCode());
            m_error += QStringLiteral(": ") + QString::fromUtf8(out.readAll());
            if (!greeting.isEmpty())
                m_error += QStringLiteral(" (the port greets with \"%1\")").arg(QString::fromUtf8(greeting));
            // Does nothing when the process has ended by itself; after the deadline it kills the
            // one still running, so that m_process is free again.
            stop();
            // vsftpd ends at once, without a word, when it cannot bind its port.
            return ended ? VsftpdStart::PortTaken : VsftpdStart::Failed;
        }
    }
    return VsftpdStart::Listening;
}

bool FtpTestServer::startPyftpdlib(quint16 port)
{
    const QString portFile = m_work.filePath(QStringLiteral("port"));
    // A port file left by an earlier start would end the wait below at once, with the old port
    // number.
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
    // Passed on word for word, so a behaviour with a value takes two entries, such as
    // "--short-data" and "a.tlx".
    args << m_behaviours;
    if (!m_tlsCertificate.isEmpty()) {
        // Pyftpdlib takes certificate and key from one file.
        const QString both = m_work.filePath(QStringLiteral("server.pem"));
        QFile combined(both);
        QFile certificate(m_tlsCertificate);
        QFile key(m_tlsKey);
        if (!combined.open(QIODevice::WriteOnly) || !certificate.open(QIODevice::ReadOnly) ||
            !key.open(QIODevice::ReadOnly)) {
            m_error = QStringLiteral("cannot write the server's certificate file");
            return false;
        }
        combined.write(certificate.readAll() + key.readAll());
        // Closed before the script starts, so that the whole certificate and key are on disk when
        // it reads them.
        combined.close();
        args << QStringLiteral("--tls-cert") << both;
    }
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
        // Paces the loop at 25 ms a turn and notices a script that ends before it listens.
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
    // With port 0 the script picks the port, so the number comes from its file. Text that is not a
    // number becomes 0, which counts as not started.
    m_port = static_cast<quint16>(f.readAll().trimmed().toUInt());
    return m_port != 0;
}

void FtpTestServer::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        // kill() sends SIGKILL, which also ends a process that pause() has stopped; a polite
        // SIGTERM would stay pending until resume(). The wait afterwards lets QProcess notice the
        // end, so that start() can use it again.
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

void FtpTestServer::pause()
{
    // Without a process processId() is 0, and kill() with 0 would signal the whole process group,
    // the test itself included.
    if (m_process.state() != QProcess::NotRunning)
        ::kill(pid_t(m_process.processId()), SIGSTOP);
}

void FtpTestServer::resume()
{
    if (m_process.state() != QProcess::NotRunning)
        ::kill(pid_t(m_process.processId()), SIGCONT);
}

bool FtpTestServer::running() const
{
    // QProcess learns of an end in the event loop or in one of its wait calls, so a process that
    // has just died may still count as running here.
    return m_process.state() != QProcess::NotRunning;
}

bool FtpTestServer::waitForExit(int milliseconds)
{
    // The state is asked first because waitForFinished() returns false for a process that had
    // already ended.
    return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(milliseconds);
}

QStringList FtpTestServer::commands() const
{
    if (m_kind == Kind::Vsftpd) {
        // Lines such as: ... FTP command: Client "127.0.0.1", "RETR a.tlx"
        QFile f(m_work.filePath(QStringLiteral("vsftpd.log")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // The greedy group runs to the last quote of the line, so quotes within a file name stay
        // part of the command.
        static const QRegularExpression command(QStringLiteral("FTP command: Client \"[^\"]*\", \"(.*)\"$"));
        QStringList picked;
        for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch m = command.match(line);
            if (m.hasMatch())
                picked << m.captured(1);
        }
        return picked;
    }
    QFile f(m_work.filePath(QStringLiteral("commands")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The line end after the last command would otherwise add an empty entry.
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList FtpTestServer::commands(const QStringList& verbs) const
{
    QStringList picked;
    for (const QString& line : commands()) {
        // The verb is the text before the first space, compared in upper case: "retr a.tlx" is
        // found by "RETR" and returned as it was sent. The given verbs must be in upper case
        // themselves.
        if (verbs.contains(line.section(QLatin1Char(' '), 0, 0).toUpper()))
            picked << line;
    }
    return picked;
}
