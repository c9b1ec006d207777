#pragma once
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A real FTP server for one test on 127.0.0.1 that serves `root` and logs every command.
// Pyftpdlib (ftp_test_server.py, run by /usr/bin/python3) takes user "agent", password
// "secret", and plays the behaviours of the script ("--refuse-logins", "--stall",
// "--stall-data", "--extra-name", "--unknown", "--masquerade", "--exit-on", "--no-delete",
// "--reply-after-data-close", "--cut-reply", "--endless-reply", "--endless-listing",
// "--slow-data", "--slow-reply", "--mlst-without").
// Vsftpd, where it is installed, takes the anonymous user and plays "--no-delete" alone.
class FtpTestServer {
public:
    enum class Kind { Pyftpdlib, Vsftpd };

    static inline const QString User = QStringLiteral("agent");
    static inline const QString Password = QStringLiteral("secret");

    explicit FtpTestServer(QString root, QStringList behaviours = {}, Kind kind = Kind::Pyftpdlib);
    ~FtpTestServer();

    // Explicit TLS required for the login and the data (AUTH TLS, PROT P), with this server
    // certificate and key (PEM files). Before start().
    void requireTls(const QString& certificate, const QString& key)
    {
        m_tlsCertificate = certificate;
        m_tlsKey = key;
    }

    // Starts the server (port 0: a free port) and waits until it listens. False with the
    // reason in error() when it cannot start.
    bool start(quint16 port = 0);
    void stop();
    // Stops the server process (SIGSTOP) without closing anything, as a hung server does, or
    // lets it go on. Pyftpdlib serves every session in its one process; vsftpd's sessions live
    // in processes of their own that this does not reach.
    void pause();
    void resume();
    bool running() const;
    // True once the server process has ended by itself (a behaviour such as "--exit-on").
    bool waitForExit(int milliseconds);

    quint16 port() const { return m_port; }
    Kind kind() const { return m_kind; }
    QString user() const;
    QString password() const;
    static bool vsftpdInstalled();
    const QString& root() const { return m_root; }
    const QString& error() const { return m_error; }
    // Every command the server received so far, in order ("PASS ******" for the password).
    QStringList commands() const;
    // The commands whose verb is one of the given ones, as received.
    QStringList commands(const QStringList& verbs) const;

private:
    bool startPyftpdlib(quint16 port);
    enum class VsftpdStart { Listening, PortTaken, Failed };

    bool startVsftpd(quint16 port);
    VsftpdStart startVsftpdOnce(quint16 port);

    QString m_root;
    Kind m_kind;
    QStringList m_behaviours;
    QTemporaryDir m_work;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
    QString m_tlsCertificate;
    QString m_tlsKey;
};
