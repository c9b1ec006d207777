// A server that lets the agent read its files but not delete them.
#include "FtpPassFixture.h"

#include <QDateTime>

namespace {

struct RefusalCase {
    const char* server;
    FtpTestServer::Kind kind;
    QStringList behaviours;
    bool check = true; // the upload check, off with "-NOCHECK"
};

const QStringList NoSizes = serverWithoutSizes();
// Sizes by SIZE, and no time anywhere.
const QStringList SizesOnly = {QStringLiteral("--unknown"), QStringLiteral("MDTM"),
                               QStringLiteral("--unknown"), QStringLiteral("MLST"),
                               QStringLiteral("--unknown"), QStringLiteral("MLSD")};
// A machine listing with every fact, and MLST replies without the size.
const QStringList MlstWithoutSize = {QStringLiteral("--mlst-without"), QStringLiteral("size")};

class FtpRefusedDeleteTest : public FtpPassFixture, public ::testing::WithParamInterface<RefusalCase> {
protected:
    void SetUp() override
    {
        FtpPassFixture::SetUp();
        if (GetParam().kind == FtpTestServer::Kind::Vsftpd && !FtpTestServer::vsftpdInstalled())
            GTEST_SKIP() << "vsftpd is not installed (/usr/sbin/vsftpd)";
        context.settings.persistent = true;
        context.settings.checkEnabled = GetParam().check;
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
    // Put on the server an hour ago, so that a new upload gets another time.
    void putOldOnServer(const QString& name, const QByteArray& content)
    {
        putOnServer(name, content);
        QFile file(work.file(serverFile(name)));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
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

// A file written again under its name after its delete was refused is a new job, also when it
// has the same size or the server states no time: it is handled again, and its delete refused
// again, while the file beside it that stayed as it was is not handled again.
TEST_P(FtpRefusedDeleteTest, AFileWrittenAgainToTheSameSizeIsHandledAgain)
{
    putOldOnServer(QStringLiteral("in/a.tlx"), "job a, first\n");
    putOldOnServer(QStringLiteral("in/b.tlx"), "job b\n");
    startServer();
    runPasses(3);
    ASSERT_EQ(engineCalls(QStringLiteral("a.tlx")), 1);
    ASSERT_EQ(refusals(QStringLiteral("a.tlx")), 1) << logText().toStdString();

    putOnServer(QStringLiteral("in/a.tlx"), "job a, again\n");
    runPasses(3);
    EXPECT_EQ(engineCalls(QStringLiteral("a.tlx")), 2) << "the new job under the old name\n"
                                                       << logText().toStdString();
    EXPECT_EQ(refusals(QStringLiteral("a.tlx")), 2);
    EXPECT_TRUE(work.read(QStringLiteral("backup/a.tlx")).startsWith("job a, again"));
    EXPECT_EQ(engineCalls(QStringLiteral("b.tlx")), 1);
    EXPECT_EQ(context.settings.filesProcessed, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, FtpRefusedDeleteTest,
    ::testing::Values(
        RefusalCase{"pyftpdlib", FtpTestServer::Kind::Pyftpdlib, {}},
        RefusalCase{"vsftpd", FtpTestServer::Kind::Vsftpd, {}},
        RefusalCase{"pyftpdlib without SIZE and MDTM", FtpTestServer::Kind::Pyftpdlib, NoSizes},
        RefusalCase{"pyftpdlib with SIZE but no MDTM", FtpTestServer::Kind::Pyftpdlib, SizesOnly},
        RefusalCase{"pyftpdlib whose MLST states no size", FtpTestServer::Kind::Pyftpdlib, MlstWithoutSize},
        RefusalCase{"pyftpdlib without the upload check", FtpTestServer::Kind::Pyftpdlib, {}, false},
        RefusalCase{"pyftpdlib with SIZE but no MDTM without the upload check",
                    FtpTestServer::Kind::Pyftpdlib, SizesOnly, false},
        RefusalCase{"pyftpdlib whose MLST states no size without the upload check",
                    FtpTestServer::Kind::Pyftpdlib, MlstWithoutSize, false}),
    [](const auto& info) { return TestName(info.param.server); });

class FtpRefusedRewriteTest : public FtpRefusedDeleteTest {};

// A client writes a job again while the agent prints it, and the server then refuses its
// delete: what is kept as handled is the file as it was printed, so the new upload is handled
// at the next pass instead of being taken for the job already printed.
TEST_P(FtpRefusedRewriteTest, AFileWrittenAgainWhileItPrintsIsHandledAgain)
{
    putOldOnServer(QStringLiteral("in/a.tlx"), "job a\n#sleep-ms: 300\n");
    putOldOnServer(QStringLiteral("in/b.tlx"), "job b\n#sleep-ms: 300\n");
    startServer();
    // Once the first job is back from the engine, the second is settled (seen twice): as soon
    // as it is down, it is written again on the server, while it prints and before its delete.
    QString rewritten;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QByteArray calls = work.read(QStringLiteral("engine-calls.txt"));
        if (!rewritten.isEmpty() || !calls.contains("printFileStat "))
            return;
        const QString second = calls.contains("/a.tlx ") ? QStringLiteral("b.tlx") : QStringLiteral("a.tlx");
        if (!work.exists(QStringLiteral("temp/") + second))
            return;
        rewritten = second;
        putOnServer(QStringLiteral("in/") + rewritten, "job written again\n");
    });
    watch.start(2);
    runPasses(1);
    watch.stop();
    ASSERT_FALSE(rewritten.isEmpty());
    ASSERT_EQ(engineCalls(rewritten), 1)
        << logText().toStdString() << server->commands().join(" ").toStdString();
    ASSERT_EQ(refusals(rewritten), 1) << logText().toStdString();

    runPasses(3);
    EXPECT_EQ(engineCalls(rewritten), 2) << "the new upload\n" << logText().toStdString();
    EXPECT_TRUE(work.read(QStringLiteral("backup/") + rewritten).startsWith("job written again"));
    EXPECT_EQ(context.settings.filesProcessed, 3);
}

INSTANTIATE_TEST_SUITE_P(Servers, FtpRefusedRewriteTest,
                         ::testing::Values(RefusalCase{"pyftpdlib", FtpTestServer::Kind::Pyftpdlib, {}},
                                           RefusalCase{"vsftpd", FtpTestServer::Kind::Vsftpd, {}},
                                           RefusalCase{"pyftpdlib with SIZE and MDTM only",
                                                       FtpTestServer::Kind::Pyftpdlib,
                                                       serverWithoutMachineListing()}),
                         [](const auto& info) { return TestName(info.param.server); });

} // namespace
