// Jobs that a client is still uploading through the same server when the agent lists them.
#include "FtpPassFixture.h"

#include <QProcess>

using namespace std::chrono_literals;

namespace {

struct UploadCase {
    const char* server;
    FtpTestServer::Kind kind;
    QStringList behaviours;
};

class FtpUploadTest : public FtpPassFixture {
protected:
    // A spool job of about `size` bytes, in numbered lines.
    static QByteArray job(int size)
    {
        QByteArray text;
        for (int line = 0; text.size() < size; ++line)
            text += QByteArray("line ") + QByteArray::number(line).rightJustified(6, '0') + '\n';
        return text;
    }
    // A pass that finds b.tlx (`first`) settled while a slow job before it is with the engine;
    // the client's file that rewrites it (`second`).
    QString rewriteSetUp(const QByteArray& first, const QByteArray& second)
    {
        putOnServer(QStringLiteral("in/a.tlx"), "#sleep-ms: 1500\nslow job\n");
        putOnServer(QStringLiteral("in/b.tlx"), first);
        const QString source = work.write(QStringLiteral("client/b.tlx"), second);
        startServer();
        build();
        pass->setSettleTimeForTest(200ms);
        return source;
    }
    // A client uploads `source` to the server as `remote` in pieces of `chunk` bytes,
    // `pauseMs` apart.
    void startUpload(QProcess& uploader, const QString& remote, const QString& source, int chunk, int pauseMs)
    {
        uploader.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral(FTP_SLOW_UPLOAD_SCRIPT), QString::number(server->port()),
                        server->user(), server->password(), remote, source, QString::number(chunk),
                        QString::number(pauseMs)});
    }
    // The same, once the pass has run for `afterMs`.
    void startUploadAfter(int afterMs, QProcess& uploader, const QString& remote, const QString& source,
                          int chunk, int pauseMs)
    {
        QTimer::singleShot(afterMs,
                           [=, this, &uploader] { startUpload(uploader, remote, source, chunk, pauseMs); });
    }
    // A client uploads `source` to the server as `remote` in pieces of 2 KB, 100 ms apart,
    // while passes run as the ticks would, until the upload has ended and the file has left
    // the server (90 s at most). The uploader's exit code and words.
    std::pair<int, QByteArray> uploadSlowlyWhilePolling(const QString& remote, const QString& source)
    {
        QProcess uploader;
        uploader.setProcessChannelMode(QProcess::MergedChannels);
        startUpload(uploader, remote, source, 2048, 100);
        if (!uploader.waitForStarted())
            return {-1, QByteArrayLiteral("the uploader did not start")};
        const QString onTheServer = QStringLiteral("in/") + remote.section(QLatin1Char('/'), -1);
        // The first pass comes once the upload has begun.
        for (int i = 0; i < 100 && !onServer(onTheServer); ++i)
            pumpFor(20);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 90000) {
            runPass();
            if (uploader.state() == QProcess::NotRunning && !onServer(onTheServer))
                break;
            pumpFor(100);
        }
        uploader.waitForFinished(10000);
        return {uploader.exitCode(), uploader.readAll()};
    }
    QStringList commandVerbs() const
    {
        QStringList verbs;
        for (const QString& command : server->commands())
            verbs << command.section(QLatin1Char(' '), 0, 0).toUpper();
        return verbs;
    }
};

class FtpSlowUploadTest : public FtpUploadTest, public ::testing::WithParamInterface<UploadCase> {
protected:
    void SetUp() override
    {
        FtpUploadTest::SetUp();
        if (GetParam().kind == FtpTestServer::Kind::Vsftpd && !FtpTestServer::vsftpdInstalled())
            GTEST_SKIP() << "vsftpd is not installed (/usr/sbin/vsftpd)";
    }
};

// A client uploads a job in small pieces with pauses while the agent polls the folder: the
// engine never sees part of it, and gets the whole job once, after the upload has ended.
TEST_P(FtpSlowUploadTest, JobIsPrintedWholeAndOnceAfterTheUploadEnds)
{
    const UploadCase& c = GetParam();
    const QByteArray content = job(64 * 1024);
    const QString source = work.write(QStringLiteral("client/a.tlx"), content);
    startServer(c.behaviours, c.kind);

    const auto [exitCode, words] = uploadSlowlyWhilePolling(QStringLiteral("in/a.tlx"), source);
    EXPECT_EQ(exitCode, 0) << words.toStdString();

    EXPECT_FALSE(onServer(QStringLiteral("in/a.tlx")));
    EXPECT_EQ(engineCalls(QStringLiteral("a.tlx")), 1);
    QByteArray printed = work.read(QStringLiteral("backup/a.tlx"));
    printed.replace("\r\n", "\n"); // the text transfer's line ends
    EXPECT_EQ(printed.size(), content.size());
    EXPECT_TRUE(printed == content) << "the job as the engine got it is the whole upload";
    EXPECT_TRUE(logText().contains(QStringLiteral(" a.tlx *file in use* *skip*"))) << logText().toStdString();
    EXPECT_EQ(context.settings.filesProcessed, 1);
}

INSTANTIATE_TEST_SUITE_P(Servers, FtpSlowUploadTest,
                         ::testing::Values(UploadCase{"pyftpdlib", FtpTestServer::Kind::Pyftpdlib, {}},
                                           UploadCase{"vsftpd", FtpTestServer::Kind::Vsftpd, {}},
                                           UploadCase{"pyftpdlib without SIZE and MDTM",
                                                      FtpTestServer::Kind::Pyftpdlib, serverWithoutSizes()}),
                         [](const auto& info) { return TestName(info.param.server); });

class FtpUploadCostTest : public FtpUploadTest, public ::testing::WithParamInterface<UploadCase> {
protected:
    void SetUp() override
    {
        FtpUploadTest::SetUp();
        if (GetParam().kind == FtpTestServer::Kind::Vsftpd && !FtpTestServer::vsftpdInstalled())
            GTEST_SKIP() << "vsftpd is not installed (/usr/sbin/vsftpd)";
        context.settings.persistent = true;
    }
    // The verbs sent from the index on.
    QStringList verbsFrom(qsizetype first) const { return commandVerbs().mid(first); }
};

// A pass that cannot hand the jobs on (the engine is missing) still looks at them twice; the
// next pass finds them the same as they were at least the settle time before, and fetches and
// deletes each with a data connection, RETR and DELE alone: no wait, no look per file.
TEST_P(FtpUploadCostTest, FilesSeenSettledInAnEarlierPassCostThreeRoundTripsEach)
{
    const QStringList names{QStringLiteral("a.tlx"), QStringLiteral("b.tlx"), QStringLiteral("c.tlx")};
    for (const QString& name : names)
        putOnServer(QStringLiteral("in/") + name, job(2048));
    startServer(GetParam().behaviours, GetParam().kind);
    build();
    pass->setSettleTimeForTest(300ms);
    const QString engineDll = context.settings.engineDll;
    context.settings.engineDll = work.file(QStringLiteral("missing/libnone.so"));
    ASSERT_TRUE(runPass());
    EXPECT_EQ(context.settings.filesProcessed, 0);
    for (const QString& name : names)
        EXPECT_TRUE(onServer(QStringLiteral("in/") + name));
    const QStringList first = commandVerbs();
    const qsizetype firstRetr = first.indexOf(QStringLiteral("RETR"));
    ASSERT_GE(firstRetr, 0);
    EXPECT_EQ(first.mid(firstRetr).count(QStringLiteral("RETR")), 3);

    context.settings.engineDll = engineDll;
    ASSERT_TRUE(runPass());
    EXPECT_EQ(context.settings.filesProcessed, 3);
    for (const QString& name : names)
        EXPECT_FALSE(onServer(QStringLiteral("in/") + name));
    const QStringList second = verbsFrom(first.size());
    const qsizetype retr = second.indexOf(QStringLiteral("RETR"));
    ASSERT_GT(retr, 0) << second.join(QLatin1Char(' ')).toStdString();
    // The data connection of the first download is asked just before its RETR.
    const QStringList perFile = second.mid(retr - 1, second.lastIndexOf(QStringLiteral("DELE")) - retr + 2);
    EXPECT_EQ(perFile.size(), 9) << perFile.join(QLatin1Char(' ')).toStdString();
    for (const char* verb : {"EPSV", "RETR", "DELE"})
        EXPECT_EQ(perFile.count(QLatin1String(verb)), 3)
            << verb << ": " << perFile.join(QLatin1Char(' ')).toStdString();
    if (GetParam().kind == FtpTestServer::Kind::Pyftpdlib) {
        // The machine listing states every fact: one listing per look, never SIZE or MDTM.
        EXPECT_EQ(first.count(QStringLiteral("MLSD")), 2) << "at the listing and once after the settle time";
        EXPECT_EQ(second.count(QStringLiteral("MLSD")), 1);
        for (const char* verb : {"SIZE", "MDTM", "MLST"})
            EXPECT_FALSE(commandVerbs().contains(QLatin1String(verb))) << verb;
    }
}

// A server that only has SIZE and MDTM is asked about the files that the pass can take before
// the restart is due, not about every listed name.
TEST_F(FtpUploadTest, SizesAreAskedOnlyForWhatThePassCanTakeBeforeItsRestart)
{
    context.settings.persistent = true;
    context.settings.restartAfter = 2;
    for (const char* name : {"a.tlx", "b.tlx", "c.tlx", "d.tlx", "e.tlx"})
        putOnServer(QStringLiteral("in/") + QLatin1String(name));
    startServer(serverWithoutMachineListing());
    build();
    pass->setSettleTimeForTest(200ms);
    EXPECT_FALSE(runPass()) << "the restart ends the pass";
    EXPECT_EQ(context.settings.filesProcessed, 2);
    QStringList asked;
    for (const QString& command : server->commands({QStringLiteral("SIZE"), QStringLiteral("MDTM")}))
        asked << command.section(QLatin1Char(' '), 1);
    asked.removeDuplicates();
    EXPECT_EQ(asked, QStringList({"a.tlx", "b.tlx"}));
}

INSTANTIATE_TEST_SUITE_P(Servers, FtpUploadCostTest,
                         ::testing::Values(UploadCase{"pyftpdlib", FtpTestServer::Kind::Pyftpdlib, {}},
                                           UploadCase{"vsftpd", FtpTestServer::Kind::Vsftpd, {}}),
                         [](const auto& info) { return TestName(info.param.server); });

// With "-PERSISTENT" the file after a job with the engine comes down ahead of its turn, while a
// client may still be uploading it: the check judges it at its turn, and the engine gets it
// only whole.
TEST_F(FtpUploadTest, FileFetchedAheadIsJudgedBeforeItIsPrinted)
{
    context.settings.persistent = true;
    const QByteArray content = job(48 * 1024);
    const QString source = work.write(QStringLiteral("client/b.tlx"), content);
    putOnServer(QStringLiteral("in/a.tlx"), "#sleep-ms: 400\nslow job\n");
    startServer();
    build();
    pipeline->setGroupCommit(true); // as the polling cycle has it

    const auto [exitCode, words] = uploadSlowlyWhilePolling(QStringLiteral("in/b.tlx"), source);
    EXPECT_EQ(exitCode, 0) << words.toStdString();
    EXPECT_EQ(engineCalls(QStringLiteral("a.tlx")), 1);
    EXPECT_EQ(engineCalls(QStringLiteral("b.tlx")), 1);
    QByteArray printed = work.read(QStringLiteral("backup/b.tlx"));
    printed.replace("\r\n", "\n");
    EXPECT_TRUE(printed == content) << "the job as the engine got it is the whole upload";
    EXPECT_TRUE(tempFiles().isEmpty()) << tempFiles().join(QLatin1Char(' ')).toStdString();
}

// A file that the pass found settled is rewritten by a client (the same name uploaded again)
// while the job before it is with the engine: the engine gets one whole version of it or
// none, never the start of the new one.
TEST_F(FtpUploadTest, SettledFileRewrittenBeforeItsTurnIsNeverPrintedInPart)
{
    const QByteArray first = job(48 * 1024);
    QByteArray second = first;
    second.replace("line", "LINE");
    const QString source = rewriteSetUp(first, second);
    QProcess uploader;
    startUploadAfter(800, uploader, QStringLiteral("in/b.tlx"), source, 2048, 100);
    ASSERT_TRUE(runPass());
    uploader.waitForFinished(30000);
    QByteArray printed = work.read(QStringLiteral("backup/b.tlx"));
    printed.replace("\r\n", "\n");
    EXPECT_TRUE(printed.isEmpty() || printed == first || printed == second)
        << "printed " << printed.size() << " bytes of " << first.size();
    EXPECT_TRUE(!printed.isEmpty() || onServer(QStringLiteral("in/b.tlx"))) << "never lost";
}

// The same with a rewrite in short lines that stops for a while at four fifths of the file:
// its start comes down in text as long as the stored file, through the CRs the server adds to
// its line ends. It stays on the server until the upload has ended, and then prints whole.
TEST_F(FtpUploadTest, SettledFileCaughtInARewriteIsNotTakenForTheCRsItGainedOnTheWay)
{
    QByteArray first;
    QByteArray second;
    for (int line = 0; line < 10000; ++line) {
        first += "ab\n";
        second += "AB\n";
    }
    const QString source = rewriteSetUp(first, second);
    QProcess uploader;
    startUploadAfter(600, uploader, QStringLiteral("in/b.tlx"), source, second.size() * 4 / 5, 6000);
    ASSERT_TRUE(runPass());
    EXPECT_EQ(engineCalls(QStringLiteral("a.tlx")), 1);
    EXPECT_EQ(engineCalls(QStringLiteral("b.tlx")), 0) << "its start is not a job";
    EXPECT_TRUE(onServer(QStringLiteral("in/b.tlx")));
    EXPECT_TRUE(logText().contains(QStringLiteral("b.tlx *file in use*"))) << logText().toStdString();

    ASSERT_TRUE(uploader.waitForFinished(30000));
    ASSERT_TRUE(runPass());
    QByteArray printed = work.read(QStringLiteral("backup/b.tlx"));
    printed.replace("\r\n", "\n");
    EXPECT_TRUE(printed == second) << "printed " << printed.size() << " bytes of " << second.size();
    EXPECT_FALSE(onServer(QStringLiteral("in/b.tlx")));
}

// On a server without sizes a new file is fetched once to be compared, stays there, and is
// handled by a pass after the settle time that finds the same bytes.
TEST_F(FtpUploadTest, ServerWithoutSizesTakesAFileThatStayedTheSameOverTwoPasses)
{
    putOnServer(QStringLiteral("in/a.tlx"), "a finished job\n");
    startServer(serverWithoutSizes());
    build();
    pass->setSettleTimeForTest(300ms);

    ASSERT_TRUE(runPass());
    EXPECT_TRUE(onServer(QStringLiteral("in/a.tlx")));
    EXPECT_EQ(context.settings.filesProcessed, 0);
    EXPECT_TRUE(tempFiles().isEmpty()) << "the sample is not kept";
    ASSERT_TRUE(runPass());
    EXPECT_EQ(server->commands({QStringLiteral("RETR")}).size(), 1)
        << "not fetched again within the settle time";

    pumpFor(400);
    ASSERT_TRUE(runPass());
    EXPECT_FALSE(onServer(QStringLiteral("in/a.tlx")));
    EXPECT_EQ(context.settings.filesProcessed, 1);
    EXPECT_FALSE(logText().contains(QStringLiteral("*file in use*"))) << "it never changed";
}

// "-NOCHECK": the server is asked nothing about the file, and the job is taken at once.
TEST_F(FtpUploadTest, NoCheckAsksNeitherSizeNorTime)
{
    context.settings.checkEnabled = false;
    putOnServer(QStringLiteral("in/a.tlx"));
    startServer();
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(runPass());
    EXPECT_LT(clock.elapsed(), UploadCheck::DefaultSettleTime.count()) << "no settle wait";
    EXPECT_EQ(context.settings.filesProcessed, 1);
    EXPECT_FALSE(commandVerbs().contains(QStringLiteral("SIZE")));
    EXPECT_FALSE(commandVerbs().contains(QStringLiteral("MDTM")));
}

// With the check on, the sizes are asked under the binary type (a server may refuse SIZE in
// text mode), once after the listing and once after each download.
TEST_F(FtpUploadTest, SizeAndTimeAreAskedUnderTheBinaryTypeAroundTheDownload)
{
    context.settings.persistent = true;
    putOnServer(QStringLiteral("in/a.tlx"));
    startServer(serverWithoutMachineListing());
    ASSERT_TRUE(runPass());
    EXPECT_EQ(context.settings.filesProcessed, 1);
    const QStringList sent =
        server->commands({QStringLiteral("NLST"), QStringLiteral("TYPE"), QStringLiteral("SIZE"),
                          QStringLiteral("MDTM"), QStringLiteral("RETR")});
    const QStringList expected{"NLST",       "TYPE I", "SIZE a.tlx", "MDTM a.tlx", "TYPE A",
                               "RETR a.tlx", "TYPE I", "SIZE a.tlx", "MDTM a.tlx"};
    EXPECT_EQ(sent.mid(sent.indexOf(QStringLiteral("NLST"))), expected);
}

} // namespace
