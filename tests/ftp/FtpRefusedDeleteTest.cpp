// A server that lets the agent read its files but not delete them.
#include "FtpPassFixture.h"

namespace {

struct RefusalCase {
    const char* server;
    FtpTestServer::Kind kind;
    QStringList behaviours;
};

const QStringList NoSizes = serverWithoutSizes();

class FtpRefusedDeleteTest : public FtpPassFixture, public ::testing::WithParamInterface<RefusalCase> {
protected:
    void SetUp() override
    {
        FtpPassFixture::SetUp();
        if (GetParam().kind == FtpTestServer::Kind::Vsftpd && !FtpTestServer::vsftpdInstalled())
            GTEST_SKIP() << "vsftpd is not installed (/usr/sbin/vsftpd)";
        context.settings.persistent = true;
    }
    void startServer()
    {
        QStringList behaviours = GetParam().behaviours;
        behaviours << QStringLiteral("--no-delete");
        FtpPassFixture::startServer(behaviours, GetParam().kind);
    }
    // Passes as a tick would run them; a server without sizes needs the settle time between.
    void runPasses(int count)
    {
        for (int i = 0; i < count; ++i) {
            build();
            pass->setSettleTimeForTest(std::chrono::milliseconds(50));
            runPass();
            pumpFor(80);
        }
    }
    qsizetype refusals(const QString& name) const
    {
        return logText().count(QStringLiteral("FTP delete refused for ") + name + QStringLiteral(": 550"));
    }
    // A new agent on the same work folder, as a self-restart starts one.
    void restartAgent()
    {
        pass.reset();
        ftp.reset();
        restart.reset();
        pipeline.reset();
        engine.reset();
        context.poll.connected = false;
    }
};

// Each file is handled once and its refusal logged once with the server's reply; the other
// files are handled too, later passes and a new copy of the agent leave them alone, and a file
// that changes on the server is handled again.
TEST_P(FtpRefusedDeleteTest, RefusedDeleteIsLoggedOnceAndTheFileIsNotHandledAgainUntilItChanges)
{
    for (const char* name : {"a.tlx", "b.tlx", "c.tlx"})
        putOnServer(QStringLiteral("in/") + QLatin1String(name), QByteArray("job ") + name + '\n');
    startServer();

    runPasses(4);
    for (const QString& name : {QStringLiteral("a.tlx"), QStringLiteral("b.tlx"), QStringLiteral("c.tlx")}) {
        EXPECT_EQ(engineCalls(name), 1) << name.toStdString();
        EXPECT_EQ(refusals(name), 1) << name.toStdString() << "\n" << logText().toStdString();
        EXPECT_TRUE(onServer(QStringLiteral("in/") + name)) << "the server kept it";
    }
    EXPECT_EQ(context.settings.filesProcessed, 3);

    restartAgent();
    runPasses(2);
    EXPECT_EQ(context.settings.filesProcessed, 3) << "the next copy knows them too";

    putOnServer(QStringLiteral("in/b.tlx"), "job b.tlx, sent again with more in it\n");
    runPasses(3);
    EXPECT_EQ(engineCalls(QStringLiteral("b.tlx")), 2);
    EXPECT_EQ(refusals(QStringLiteral("b.tlx")), 2);
    EXPECT_EQ(engineCalls(QStringLiteral("a.tlx")), 1);
    EXPECT_EQ(context.settings.filesProcessed, 4);
}

INSTANTIATE_TEST_SUITE_P(Servers, FtpRefusedDeleteTest,
                         ::testing::Values(RefusalCase{"pyftpdlib", FtpTestServer::Kind::Pyftpdlib, {}},
                                           RefusalCase{"vsftpd", FtpTestServer::Kind::Vsftpd, {}},
                                           RefusalCase{"pyftpdlib without SIZE and MDTM",
                                                       FtpTestServer::Kind::Pyftpdlib, NoSizes}),
                         [](const auto& info) { return TestName(info.param.server); });

} // namespace
