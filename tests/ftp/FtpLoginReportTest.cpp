// What a failing login series tells the operator: once when it starts, with the server's
// reply or the reason of the failed connect, and once when it ends.
#include "FtpPassFixture.h"

namespace {

class FtpLoginReportTest : public FtpPassFixture {
protected:
    void SetUp() override
    {
        FtpPassFixture::SetUp();
        build();
        pass->setLoginRetryIntervalForTest(10);
    }
    // The line counted in the session log and in the notes for standard error.
    void expectSaidTimes(const QString& text, qsizetype times)
    {
        EXPECT_EQ(logText().count(text), times) << text.toStdString() << "\n" << logText().toStdString();
        EXPECT_EQ(messages.notes.filter(text).size(), times) << messages.notes.join('\n').toStdString();
    }
};

TEST_F(FtpLoginReportTest, RefusedLoginIsSaidOnceWithTheServersReplyAndTheRecoveryOnce)
{
    startServer({QStringLiteral("--refuse-logins"), QStringLiteral("1-3")});
    for (int attempt = 0; attempt < 3; ++attempt)
        EXPECT_FALSE(runPass()) << "attempt " << attempt;
    expectSaidTimes(QStringLiteral("FTP login refused by 127.0.0.1: 530 Login refused by the test server."),
                    1);
    expectSaidTimes(QStringLiteral("works again"), 0);

    EXPECT_TRUE(runPass());
    expectSaidTimes(QStringLiteral("FTP login on 127.0.0.1 works again"), 1);
    EXPECT_TRUE(runPass());
    expectSaidTimes(QStringLiteral("FTP login on 127.0.0.1 works again"), 1);
    EXPECT_FALSE(logText().contains(server->password()));
}

TEST_F(FtpLoginReportTest, FailedConnectIsSaidOnceWithItsReasonAndTheRecoveryOnce)
{
    startServer();
    const quint16 port = server->port();
    server->stop();
    EXPECT_FALSE(runPass());
    EXPECT_FALSE(runPass());
    expectSaidTimes(QStringLiteral("FTP connect to 127.0.0.1 failed: "), 1);
    EXPECT_TRUE(logText().contains(QStringLiteral("refused"), Qt::CaseInsensitive))
        << logText().toStdString();

    ASSERT_TRUE(server->start(port));
    EXPECT_TRUE(runPass());
    expectSaidTimes(QStringLiteral("FTP login on 127.0.0.1 works again"), 1);
}

// A series whose failure turns from one kind into the other says so.
TEST_F(FtpLoginReportTest, ARefusalAfterFailedConnectsIsNews)
{
    startServer({QStringLiteral("--refuse-logins"), QStringLiteral("1-7")});
    const quint16 port = server->port();
    server->stop();
    EXPECT_FALSE(runPass());
    ASSERT_TRUE(server->start(port));
    EXPECT_FALSE(runPass());
    EXPECT_FALSE(runPass());
    expectSaidTimes(QStringLiteral("FTP connect to 127.0.0.1 failed: "), 1);
    expectSaidTimes(QStringLiteral("FTP login refused by 127.0.0.1: 530"), 1);
}

} // namespace
