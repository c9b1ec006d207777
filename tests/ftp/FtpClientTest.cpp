// FtpClient against a real pyftpdlib server on 127.0.0.1.
#include "ftp/FtpClient.h"
#include "FtpTestServer.h"
#include "QtPrinters.h"
#include "TempFolder.h"
#include "TestName.h"
#include "ftp/FtpError.h"
#include "ftp/FtpSocketError.h"

#include <QThread>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

constexpr auto ShortStall = 2000ms;

class FtpClientTest : public ::testing::Test {
protected:
    void startServer(QStringList behaviours = {})
    {
        server = std::make_unique<FtpTestServer>(root.path(), std::move(behaviours));
        ASSERT_TRUE(server->start()) << server->error().toStdString();
    }
    void connect(FtpClient& client)
    {
        client.Connect(QStringLiteral("127.0.0.1"), server->port(), FtpTestServer::User,
                       FtpTestServer::Password);
    }

    TestFolder root;
    TestFolder local;
    std::unique_ptr<FtpTestServer> server;
};

TEST_F(FtpClientTest, ListsOnlyMatchingNamesOfTheCurrentFolder)
{
    root.write(QStringLiteral("in/a.tlx"), "a");
    root.write(QStringLiteral("in/B.TLX"), "b");
    root.write(QStringLiteral("in/c.txt"), "c");
    root.write(QStringLiteral("in/sub/d.tlx"), "d");
    root.write(QStringLiteral("e.tlx"), "e");
    startServer();
    FtpClient client(ShortStall);
    connect(client);
    client.ChangeDir(QStringLiteral("in"));
    client.Passive(true);
    QStringList names = client.List(QStringLiteral("*.tlx"));
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("B.TLX"), QStringLiteral("a.tlx")}));
    EXPECT_EQ(server->commands({QStringLiteral("NLST")}), QStringList{QStringLiteral("NLST")})
        << "a plain NLST without a mask, which every server takes";
}

TEST_F(FtpClientTest, DownloadKeepsBytesInBinaryAndSendsTextLinesInAscii)
{
    root.write(QStringLiteral("job.tlx"), "one\ntwo\n");
    startServer();
    FtpClient client(ShortStall);
    connect(client);
    client.Passive(true);

    client.TransferType(FtpTransferType::Binary);
    client.Get(QStringLiteral("job.tlx"), SpoolPath(local.file(QStringLiteral("bin.tlx"))));
    EXPECT_EQ(local.read(QStringLiteral("bin.tlx")), QByteArray("one\ntwo\n"));

    client.TransferType(FtpTransferType::Ascii);
    client.Get(QStringLiteral("job.tlx"), SpoolPath(local.file(QStringLiteral("text.tlx"))));
    EXPECT_EQ(local.read(QStringLiteral("text.tlx")), QByteArray("one\r\ntwo\r\n"));

    // The type goes out with each download (the login sets binary first).
    EXPECT_EQ(server->commands({QStringLiteral("TYPE")}).mid(1),
              (QStringList{QStringLiteral("TYPE I"), QStringLiteral("TYPE A")}));
}

// A text download counts its CR LF pairs (the upload check takes them out to compare the bytes
// with the stored size), also a pair that the 64 KB reads split; a binary one counts none.
TEST_F(FtpClientTest, TextDownloadCountsItsLineEndPairs)
{
    const QByteArray stored = QByteArray(65535, 'a') + "\nb\r\nc\nd\re";
    root.write(QStringLiteral("job.tlx"), stored);
    startServer();
    FtpClient client(ShortStall);
    connect(client);
    client.Passive(true);

    client.TransferType(FtpTransferType::Ascii);
    const FtpDownload text =
        client.Get(QStringLiteral("job.tlx"), SpoolPath(local.file(QStringLiteral("text.tlx"))));
    EXPECT_EQ(local.read(QStringLiteral("text.tlx")), QByteArray(65535, 'a') + "\r\nb\r\nc\r\nd\re")
        << "the server turned the bare line ends only";
    EXPECT_EQ(text.bytes, stored.size() + 2);
    EXPECT_EQ(text.lineEndPairs, 3);

    client.TransferType(FtpTransferType::Binary);
    const FtpDownload binary =
        client.Get(QStringLiteral("job.tlx"), SpoolPath(local.file(QStringLiteral("bin.tlx"))));
    EXPECT_EQ(binary.bytes, stored.size());
    EXPECT_EQ(binary.lineEndPairs, 0);
}

TEST_F(FtpClientTest, DownloadReplacesAnExistingLocalFile)
{
    root.write(QStringLiteral("job.dat"), "new");
    local.write(QStringLiteral("job.dat"), "old and longer");
    startServer();
    FtpClient client(ShortStall);
    connect(client);
    client.Passive(true);
    client.TransferType(FtpTransferType::Binary);
    client.Get(QStringLiteral("job.dat"), SpoolPath(local.file(QStringLiteral("job.dat"))));
    EXPECT_EQ(local.read(QStringLiteral("job.dat")), QByteArray("new"));
}

TEST_F(FtpClientTest, ActiveModeDownloadsToo)
{
    root.write(QStringLiteral("job.dat"), "active");
    startServer();
    FtpClient client(ShortStall);
    client.Passive(false);
    connect(client);
    client.TransferType(FtpTransferType::Binary);
    client.Get(QStringLiteral("job.dat"), SpoolPath(local.file(QStringLiteral("job.dat"))));
    EXPECT_EQ(local.read(QStringLiteral("job.dat")), QByteArray("active"));
    EXPECT_FALSE(server->commands({QStringLiteral("PORT"), QStringLiteral("EPRT")}).isEmpty());
}

TEST_F(FtpClientTest, DeleteRemovesTheRemoteFileAndQuitEndsPolitely)
{
    root.write(QStringLiteral("job.tlx"), "x");
    startServer();
    FtpClient client(ShortStall);
    connect(client);
    client.Delete(QStringLiteral("job.tlx"));
    EXPECT_FALSE(root.exists(QStringLiteral("job.tlx")));
    client.Quit();
    EXPECT_FALSE(client.isOpen());
    EXPECT_EQ(server->commands().last(), QStringLiteral("QUIT"));
    EXPECT_NO_THROW(client.Quit()) << "a second Quit has nothing to end";
}

TEST_F(FtpClientTest, NegativeRepliesAreGeneralFailuresAndKeepTheSession)
{
    root.write(QStringLiteral("job.tlx"), "x");
    startServer();
    FtpClient client(ShortStall);
    connect(client);
    client.Passive(true);
    EXPECT_THROW(client.ChangeDir(QStringLiteral("missing")), FtpError);
    EXPECT_THROW(client.Delete(QStringLiteral("missing.tlx")), FtpError);
    EXPECT_THROW(
        client.Get(QStringLiteral("missing.tlx"), SpoolPath(local.file(QStringLiteral("missing.tlx")))),
        FtpError);
    EXPECT_FALSE(local.exists(QStringLiteral("missing.tlx"))) << "a failed download leaves no file";
    EXPECT_TRUE(QDir(local.path()).isEmpty()) << "nor a partial one beside it";
    EXPECT_NO_THROW(client.CheckForGracefulDisconnect());
    client.Get(QStringLiteral("job.tlx"), SpoolPath(local.file(QStringLiteral("job.tlx"))));
    EXPECT_TRUE(local.exists(QStringLiteral("job.tlx")));
}

TEST_F(FtpClientTest, RefusedLoginIsAGeneralFailureAndNeverShowsThePassword)
{
    startServer();
    FtpClient client(ShortStall);
    try {
        client.Connect(QStringLiteral("127.0.0.1"), server->port(), FtpTestServer::User,
                       QStringLiteral("wrong-pw-91"));
        FAIL() << "the login must fail";
    } catch (const FtpError& e) {
        EXPECT_FALSE(e.message().contains(QStringLiteral("wrong-pw-91"))) << e.message().toStdString();
    }
    EXPECT_FALSE(client.isOpen());
}

TEST_F(FtpClientTest, NoServerIsASocketFailure)
{
    startServer();
    const quint16 port = server->port();
    server->stop(); // nothing listens on the port now
    FtpClient client(ShortStall);
    EXPECT_THROW(
        client.Connect(QStringLiteral("127.0.0.1"), port, FtpTestServer::User, FtpTestServer::Password),
        FtpSocketError);
    EXPECT_THROW(client.CheckForGracefulDisconnect(), FtpSocketError) << "no session is open";
}

TEST_F(FtpClientTest, ServerGoneIsNoticedByTheSessionTest)
{
    startServer();
    FtpClient client(ShortStall);
    connect(client);
    EXPECT_NO_THROW(client.CheckForGracefulDisconnect());
    server->stop();
    // A session that answered a moment ago is not asked: it is tested once it has been quiet.
    QThread::msleep(FtpClient::FreshReply.count() + 100);
    EXPECT_THROW(client.CheckForGracefulDisconnect(), FtpSocketError);
    EXPECT_FALSE(client.isOpen());
    ASSERT_TRUE(server->start(server->port()));
    connect(client);
    EXPECT_NO_THROW(client.CheckForGracefulDisconnect()) << "the next Connect starts afresh";
}

TEST_F(FtpClientTest, ASessionThatDiesRightAfterAReplyShowsAtTheNextCommand)
{
    root.write(QStringLiteral("job.tlx"), "x");
    startServer();
    FtpClient client(ShortStall);
    connect(client);
    client.Passive(true);
    server->stop();
    // Answered a moment ago: taken as alive without a NOOP.
    EXPECT_NO_THROW(client.CheckForGracefulDisconnect());
    EXPECT_THROW(client.Get(QStringLiteral("job.tlx"), SpoolPath(local.file(QStringLiteral("job.tlx")))),
                 FtpSocketError);
    EXPECT_FALSE(client.isOpen());
    EXPECT_FALSE(local.exists(QStringLiteral("job.tlx")));
    EXPECT_THROW(client.CheckForGracefulDisconnect(), FtpSocketError) << "gone stays gone";
}

TEST_F(FtpClientTest, ServerThatEndsOnACommandIsASocketFailure)
{
    root.write(QStringLiteral("job.tlx"), "x");
    startServer({QStringLiteral("--exit-on"), QStringLiteral("RETR")});
    FtpClient client(ShortStall);
    connect(client);
    client.Passive(true);
    EXPECT_THROW(client.Get(QStringLiteral("job.tlx"), SpoolPath(local.file(QStringLiteral("job.tlx")))),
                 FtpSocketError);
    EXPECT_FALSE(local.exists(QStringLiteral("job.tlx")));
    EXPECT_FALSE(client.isOpen());
}

struct StallCase {
    const char* behaviour;
    const char* value;
    const char* operation;
};

class FtpStallTest : public FtpClientTest, public ::testing::WithParamInterface<StallCase> {
protected:
    // The row's operation, on the row's stalled server.
    void callStalled(FtpClient& client)
    {
        const QString op = QString::fromLatin1(GetParam().operation);
        if (op == QLatin1String("List"))
            client.List(QStringLiteral("*"));
        else if (op == QLatin1String("Get"))
            client.Get(QStringLiteral("job.tlx"), SpoolPath(local.file(QStringLiteral("job.tlx"))));
        else {
            // A session that answered a moment ago is taken as alive without asking.
            QThread::msleep(FtpClient::FreshReply.count() + 100);
            client.CheckForGracefulDisconnect();
        }
    }
};

// A server that stops answering never hangs the client: after the stall time-out the call
// fails at the socket level, the session is dropped, nothing is left on the local disk, and
// the calling thread kept handling its events meanwhile.
TEST_P(FtpStallTest, StalledServerFailsAtTheSocketLevel)
{
    root.write(QStringLiteral("job.tlx"), "x");
    const StallCase c = GetParam();
    startServer({QString::fromLatin1(c.behaviour), QString::fromLatin1(c.value)});
    FtpClient client(ShortStall);
    connect(client);
    client.Passive(true);

    bool eventRan = false;
    QTimer::singleShot(0, [&] { eventRan = true; });
    EXPECT_THROW(callStalled(client), FtpSocketError) << c.operation;
    EXPECT_FALSE(client.isOpen());
    EXPECT_TRUE(eventRan) << "the waiting thread handled its events";
    EXPECT_TRUE(QDir(local.path()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Replies, FtpStallTest,
    ::testing::Values(StallCase{"--stall", "NLST", "List"}, StallCase{"--stall", "RETR", "Get"},
                      StallCase{"--stall", "NOOP", "Check"}, StallCase{"--stall-data", "job.tlx", "Get"}),
    [](const auto& info) {
        return TestName(info.param.behaviour, info.param.value) + "_" + info.param.operation;
    });

TEST_F(FtpClientTest, StalledLoginFailsTheConnect)
{
    startServer({QStringLiteral("--stall"), QStringLiteral("USER")});
    FtpClient client(ShortStall);
    EXPECT_THROW(connect(client), FtpSocketError);
    EXPECT_FALSE(client.isOpen());
}

// A close while the server gives no answer: the operation fails as after a lost connection,
// long before the stall time-out, and leaves nothing behind.
TEST_P(FtpStallTest, ACloseCutsTheStalledOperationShort)
{
    root.write(QStringLiteral("job.tlx"), "x");
    const StallCase c = GetParam();
    startServer({QString::fromLatin1(c.behaviour), QString::fromLatin1(c.value)});
    FtpClient client(FtpClient::DefaultStallTimeout);
    connect(client);
    client.Passive(true);

    QTimer::singleShot(100, [&] { client.stopWaitingAtClose(); });
    try {
        callStalled(client);
        FAIL() << c.operation << " must not succeed";
    } catch (const FtpSocketError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("cut short"))) << e.message().toStdString();
    }
    EXPECT_FALSE(client.isOpen());
    EXPECT_TRUE(QDir(local.path()).isEmpty());
    EXPECT_NO_THROW(client.Quit()) << "nothing is left to end";
}

TEST_F(FtpClientTest, AfterACloseAServerThatAnswersIsStillServed)
{
    // The job printed just before the close still leaves the server, and the session ends politely.
    root.write(QStringLiteral("job.tlx"), "x");
    startServer();
    FtpClient client(ShortStall);
    connect(client);
    client.Passive(true);
    client.stopWaitingAtClose();
    EXPECT_EQ(client.Get(QStringLiteral("job.tlx"), SpoolPath(local.file(QStringLiteral("job.tlx")))).bytes,
              1);
    client.Delete(QStringLiteral("job.tlx"));
    client.Quit();
    EXPECT_EQ(server->commands({QStringLiteral("RETR"), QStringLiteral("DELE"), QStringLiteral("QUIT")}),
              (QStringList{QStringLiteral("RETR job.tlx"), QStringLiteral("DELE job.tlx"),
                           QStringLiteral("QUIT")}));
}

TEST_F(FtpClientTest, DestroyingTheClientRunsNoWindowEventWhileTheServerIsSlowToEnd)
{
    // The program tears the client down with its other parts: a window event run while the
    // session's polite end waits for a silent server would reach objects already gone.
    startServer({QStringLiteral("--stall"), QStringLiteral("QUIT")});
    bool eventRan = false;
    {
        FtpClient client(500ms);
        connect(client);
        QTimer::singleShot(0, [&] { eventRan = true; });
    }
    EXPECT_TRUE(server->commands().contains(QStringLiteral("QUIT"))) << "the end waited for the server";
    EXPECT_FALSE(eventRan);
}

TEST_F(FtpClientTest, PassiveDataGoesToTheControlHostWhateverAddressTheServerNames)
{
    root.write(QStringLiteral("job.dat"), "pinned");
    // No EPSV: the client falls back to PASV, whose answer names a foreign address.
    startServer({QStringLiteral("--unknown"), QStringLiteral("EPSV"), QStringLiteral("--masquerade"),
                 QStringLiteral("192.0.2.7")});
    FtpClient client(ShortStall);
    connect(client);
    client.Passive(true);
    client.TransferType(FtpTransferType::Binary);
    client.Get(QStringLiteral("job.dat"), SpoolPath(local.file(QStringLiteral("job.dat"))));
    EXPECT_EQ(local.read(QStringLiteral("job.dat")), QByteArray("pinned"));
    EXPECT_FALSE(server->commands({QStringLiteral("PASV")}).isEmpty());
}

// Some servers send a transfer's closing reply only once the client has closed its side of
// the data connection: a client that waits for that reply first stalls each transfer until
// a time-out (and fails it here, with the short stall time-out).
TEST_F(FtpClientTest, TransfersEndWhenTheServerRepliesOnlyAfterTheDataConnectionClosed)
{
    root.write(QStringLiteral("a.tlx"), "first");
    root.write(QStringLiteral("b.tlx"), "second");
    startServer({QStringLiteral("--reply-after-data-close")});
    for (const bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        FtpClient client(ShortStall);
        client.Passive(passive);
        connect(client);
        client.TransferType(FtpTransferType::Binary);
        QStringList names = client.List(QStringLiteral("*.tlx"));
        names.sort();
        EXPECT_EQ(names, (QStringList{QStringLiteral("a.tlx"), QStringLiteral("b.tlx")}));
        const QHash<QString, RemoteFacts> facts = client.Facts(names);
        EXPECT_EQ(facts.value(QStringLiteral("b.tlx")).size, std::optional<qint64>(6));
        client.Get(QStringLiteral("a.tlx"), SpoolPath(local.file(QStringLiteral("a.tlx"))));
        EXPECT_EQ(local.read(QStringLiteral("a.tlx")), QByteArray("first"));
        EXPECT_TRUE(client.isOpen());
    }
    EXPECT_FALSE(server->commands({QStringLiteral("MLSD")}).isEmpty()) << "the machine listing was read too";
}

} // namespace

namespace {

struct FactsCase {
    const char* what;
    QStringList behaviours;
};

class FtpFactsTest : public FtpClientTest, public ::testing::WithParamInterface<FactsCase> {};

// The upload check and the refused deletes compare one look at a file with the next: one name
// (MLST) or many (one machine listing) bring the same size and time, also from a server whose
// MLST replies leave out a fact that its FEAT offers and its machine listing states.
TEST_P(FtpFactsTest, OneNameGetsTheFactsThatManyNamesGet)
{
    root.write(QStringLiteral("a.tlx"), "first");
    root.write(QStringLiteral("b.tlx"), "second");
    startServer(GetParam().behaviours);
    FtpClient client(ShortStall);
    connect(client);
    client.Passive(true);
    const RemoteFacts many =
        client.Facts({QStringLiteral("a.tlx"), QStringLiteral("b.tlx")}).value(QStringLiteral("a.tlx"));
    const RemoteFacts one = client.Facts({QStringLiteral("a.tlx")}).value(QStringLiteral("a.tlx"));
    EXPECT_EQ(many.size, std::optional<qint64>(5));
    EXPECT_FALSE(many.modified.isEmpty());
    EXPECT_EQ(one.size, many.size);
    EXPECT_EQ(one.modified, many.modified);
    EXPECT_FALSE(server->commands({QStringLiteral("MLST")}).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Servers, FtpFactsTest,
    ::testing::Values(
        FactsCase{"every fact", {}},
        FactsCase{"MLST without size", {QStringLiteral("--mlst-without"), QStringLiteral("size")}},
        FactsCase{"MLST without modify", {QStringLiteral("--mlst-without"), QStringLiteral("modify")}},
        FactsCase{"MLST without either",
                  {QStringLiteral("--mlst-without"), QStringLiteral("size"), QStringLiteral("--mlst-without"),
                   QStringLiteral("modify")}}),
    [](const auto& info) { return TestName(info.param.what); });

// A name that MLST does not find is gone: it is not asked about again the classic way.
TEST_F(FtpClientTest, ANameThatMlstDoesNotFindCostsNoFurtherQuestion)
{
    startServer();
    FtpClient client(ShortStall);
    connect(client);
    client.Passive(true);
    EXPECT_EQ(client.Facts({QStringLiteral("gone.tlx")}).value(QStringLiteral("gone.tlx")), RemoteFacts{});
    EXPECT_EQ(server->commands({QStringLiteral("MLST")}), QStringList{QStringLiteral("MLST gone.tlx")});
    EXPECT_TRUE(server->commands({QStringLiteral("SIZE"), QStringLiteral("MDTM")}).isEmpty());
}

} // namespace
