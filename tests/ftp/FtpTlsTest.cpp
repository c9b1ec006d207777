// FTP over TLS ("-FTPS", "-CAFILE=") against servers that require it, with certificates of an
// authority that the test makes.
#include "FtpPassFixture.h"

#include <QProcess>

namespace {

struct TlsCase {
    const char* server;
    FtpTestServer::Kind kind;
    const char* certificate = "good";
};

class FtpTlsTest : public FtpPassFixture, public ::testing::WithParamInterface<TlsCase> {
protected:
    void SetUp() override
    {
        FtpPassFixture::SetUp();
        if (GetParam().kind == FtpTestServer::Kind::Vsftpd && !FtpTestServer::vsftpdInstalled())
            GTEST_SKIP() << "vsftpd is not installed (/usr/sbin/vsftpd)";
        QDir().mkpath(work.file(QStringLiteral("tls")));
        ASSERT_EQ(QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral(FTP_TEST_CERTIFICATES_SCRIPT),
                                                                work.file(QStringLiteral("tls"))}),
                  0);
        context.settings.ftps = true;
        context.settings.caFile = certificate(QStringLiteral("ca.pem"));
        context.settings.ftpHostName = QStringLiteral("localhost");
    }
    QString certificate(const QString& name) const { return work.file(QStringLiteral("tls/") + name); }
    // Starts the server with the named certificate ("good", "wrong-name", "untrusted").
    void startTlsServer(const QString& name)
    {
        server = std::make_unique<FtpTestServer>(work.file(QStringLiteral("server")), QStringList{},
                                                 GetParam().kind);
        server->requireTls(certificate(name + QStringLiteral(".pem")),
                           certificate(name + QStringLiteral(".key")));
        ASSERT_TRUE(server->start()) << server->error().toStdString();
        context.settings.ftpPort = server->port();
        context.settings.ftpUser = server->user();
        context.settings.ftpPassword = server->password();
    }
    QStringList verbs() const
    {
        QStringList seen;
        for (const QString& command : server->commands())
            seen << command.section(QLatin1Char(' '), 0, 0).toUpper();
        return seen;
    }
};

// A certificate of the trusted authority that names the host: the login and every download
// go over TLS, and the folder drains.
TEST_P(FtpTlsTest, VerifiedServerIsDrainedOverTls)
{
    putOnServer(QStringLiteral("in/a.tlx"), "job a\n");
    putOnServer(QStringLiteral("in/b.tlx"), "job b\n");
    startTlsServer(QStringLiteral("good"));

    ASSERT_TRUE(runPass()) << logText().toStdString();

    EXPECT_EQ(context.settings.filesProcessed, 2) << logText().toStdString();
    EXPECT_FALSE(onServer(QStringLiteral("in/a.tlx")));
    EXPECT_FALSE(onServer(QStringLiteral("in/b.tlx")));
    EXPECT_EQ(work.read(QStringLiteral("backup/b.tlx")).replace("\r\n", "\n"), QByteArray("job b\n"));
    const QStringList seen = verbs();
    ASSERT_TRUE(seen.contains(QStringLiteral("AUTH")));
    EXPECT_LT(seen.indexOf(QStringLiteral("AUTH")), seen.indexOf(QStringLiteral("USER")))
        << "TLS before the login";
    EXPECT_TRUE(seen.contains(QStringLiteral("PROT")));
    EXPECT_FALSE(context.poll.loginFailed);
}

class FtpTlsRefusalTest : public FtpTlsTest {};

// A certificate that does not verify is a failed login with its reason in the log: the
// password is never sent, and nothing is fetched.
TEST_P(FtpTlsRefusalTest, CertificateThatDoesNotVerifyIsALoginError)
{
    putOnServer(QStringLiteral("in/a.tlx"));
    startTlsServer(QString::fromLatin1(GetParam().certificate));
    EXPECT_FALSE(runPass());
    EXPECT_TRUE(context.poll.loginFailed);
    EXPECT_TRUE(view.statusHistory.contains(QStringLiteral("*Login error* on 127.0.0.1")));
    EXPECT_FALSE(verbs().contains(QStringLiteral("USER"))) << "no word of the login in the clear";
    EXPECT_FALSE(verbs().contains(QStringLiteral("PASS")));
    EXPECT_TRUE(onServer(QStringLiteral("in/a.tlx")));
    EXPECT_EQ(context.settings.filesProcessed, 0);
    EXPECT_EQ(logText().count(QStringLiteral("FTP connect to 127.0.0.1 failed: ")), 1)
        << logText().toStdString();
    EXPECT_TRUE(logText().contains(QStringLiteral("certificate"), Qt::CaseInsensitive))
        << logText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Servers, FtpTlsTest,
                         ::testing::Values(TlsCase{"pyftpdlib", FtpTestServer::Kind::Pyftpdlib},
                                           TlsCase{"vsftpd", FtpTestServer::Kind::Vsftpd}),
                         [](const auto& info) { return std::string(info.param.server); });
// The wrong name is signed by the trusted authority for "other.example"; the untrusted
// certificate names the host but is signed by itself; the expired one ran out yesterday.
INSTANTIATE_TEST_SUITE_P(Certificates, FtpTlsRefusalTest,
                         ::testing::Values(TlsCase{"pyftpdlib", FtpTestServer::Kind::Pyftpdlib, "wrong-name"},
                                           TlsCase{"pyftpdlib", FtpTestServer::Kind::Pyftpdlib, "untrusted"},
                                           TlsCase{"pyftpdlib", FtpTestServer::Kind::Pyftpdlib, "expired"},
                                           TlsCase{"vsftpd", FtpTestServer::Kind::Vsftpd, "wrong-name"},
                                           TlsCase{"vsftpd", FtpTestServer::Kind::Vsftpd, "untrusted"},
                                           TlsCase{"vsftpd", FtpTestServer::Kind::Vsftpd, "expired"}),
                         [](const auto& info) {
                             return TestName(info.param.server, info.param.certificate);
                         });

class FtpTlsShortDataTest : public FtpTlsTest {};

// A download that the server ends half way and closes as whole (its TLS closed in order, then
// 226) is never taken for the job: it stays on the server, in use, for a later pass. As text
// and as binary, over TLS and in the clear.
TEST_P(FtpTlsShortDataTest, HalfADownloadIsNeverTakenAsWhole)
{
    const bool tls = GetParam().certificate == std::string("good");
    context.settings.ftps = tls;
    context.settings.filePattern = QStringLiteral("*.*");
    QByteArray lines;
    for (int i = 0; i < 2000; ++i)
        lines += "line of the job " + QByteArray::number(i) + "\n";
    putOnServer(QStringLiteral("in/a.tlx"), lines);
    putOnServer(QStringLiteral("in/a.dat"), lines);
    server =
        std::make_unique<FtpTestServer>(work.file(QStringLiteral("server")),
                                        QStringList{QStringLiteral("--short-data"), QStringLiteral("a.tlx"),
                                                    QStringLiteral("--short-data"), QStringLiteral("a.dat")});
    if (tls)
        server->requireTls(certificate(QStringLiteral("good.pem")), certificate(QStringLiteral("good.key")));
    ASSERT_TRUE(server->start()) << server->error().toStdString();
    context.settings.ftpPort = server->port();
    context.settings.ftpUser = server->user();
    context.settings.ftpPassword = server->password();
    ASSERT_TRUE(runPass()) << logText().toStdString();

    const QStringList fetched = server->commands({QStringLiteral("RETR")});
    EXPECT_TRUE(fetched.contains(QStringLiteral("RETR a.tlx")) &&
                fetched.contains(QStringLiteral("RETR a.dat")))
        << fetched.join(u' ').toStdString();
    EXPECT_TRUE(onServer(QStringLiteral("in/a.tlx"))) << logText().toStdString();
    EXPECT_TRUE(onServer(QStringLiteral("in/a.dat"))) << logText().toStdString();
    EXPECT_FALSE(work.read(QStringLiteral("engine-calls.txt")).contains("a.tlx"))
        << "no half job at the engine";
    EXPECT_FALSE(work.read(QStringLiteral("engine-calls.txt")).contains("a.dat"));
    EXPECT_GE(logText().count(QStringLiteral("*file in use* *skip*")), 2) << logText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Transports, FtpTlsShortDataTest,
                         ::testing::Values(TlsCase{"pyftpdlib", FtpTestServer::Kind::Pyftpdlib, "good"},
                                           TlsCase{"pyftpdlib", FtpTestServer::Kind::Pyftpdlib, "plain"}),
                         [](const auto& info) {
                             return std::string(std::string(info.param.certificate) == "good" ? "tls"
                                                                                              : "plain");
                         });

using FtpTlsPlainServerTest = FtpPassFixture;

// "-FTPS" against a server that offers no TLS: never a fall back to a plain login.
TEST_F(FtpTlsPlainServerTest, FtpsAgainstAServerWithoutTlsNeverLogsInInTheClear)
{
    context.settings.ftps = true;
    putOnServer(QStringLiteral("in/a.tlx"));
    startServer();
    EXPECT_FALSE(runPass());
    EXPECT_TRUE(context.poll.loginFailed);
    EXPECT_FALSE(server->commands({QStringLiteral("USER"), QStringLiteral("PASS")}).size() > 0)
        << server->commands().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(onServer(QStringLiteral("in/a.tlx")));
    EXPECT_TRUE(logText().contains(QStringLiteral("FTP connect to 127.0.0.1 failed: ")))
        << logText().toStdString();
    EXPECT_TRUE(logText().contains(QStringLiteral("refused TLS"))) << logText().toStdString();
}

} // namespace
