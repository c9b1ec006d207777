// Listings and downloads from a server that sends slowly: a trickle is cut short as a lost
// connection, a slow but steady link is served to the end.
#include "FtpTestServer.h"
#include "QtPrinters.h"
#include "TempFolder.h"
#include "TestName.h"
#include "ftp/FtpClient.h"
#include "ftp/FtpSocketError.h"
#include "ftp/TransferFloor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Short enough for a test; the stall time-out is never met, every read brings a byte or more.
constexpr auto Stall = 5000ms;
constexpr auto Window = 1000ms;
// Files in the served folder: enough for several windows at the steady paces below.
constexpr int Files = 600;

// The call fails as a lost connection, and says that the server was too slow.
void expectCutForItsPace(const std::function<void()>& call)
{
    try {
        call();
        ADD_FAILURE() << "the trickle was taken to its end";
    } catch (const FtpSocketError& e) {
        EXPECT_TRUE(
            e.message().contains(QStringLiteral("under %1 bytes a second").arg(TransferFloor::MinimumRate)))
            << e.message().toStdString();
    }
}

enum class Transfer { NameListing, MachineListing, Download };

struct PaceCase {
    const char* what;
    Transfer transfer;
    int bytesPerSecond;
};

class FtpSlowTransferTest : public ::testing::TestWithParam<PaceCase> {
protected:
    void SetUp() override
    {
        // Enough data for several windows at the slow pace, and for the trickle to outlast many.
        for (int i = 0; i < Files; ++i)
            root.write(QStringLiteral("in/job-%1.tlx").arg(i, 4, 10, QLatin1Char('0')), "x");
        for (int i = 0; i < 3000; ++i)
            job += "line " + QByteArray::number(i) + '\n';
        root.write(QStringLiteral("in/job-0000.tlx"), job);
        const PaceCase& c = GetParam();
        server = std::make_unique<FtpTestServer>(
            root.path(), QStringList{QStringLiteral("--slow-data"),
                                     QStringLiteral("%1:%2").arg(command(c.transfer)).arg(c.bytesPerSecond)});
        ASSERT_TRUE(server->start()) << server->error().toStdString();
        client.Connect(QStringLiteral("127.0.0.1"), server->port(), FtpTestServer::User,
                       FtpTestServer::Password);
        client.ChangeDir(QStringLiteral("in"));
        client.Passive(true);
        client.TransferType(FtpTransferType::Binary);
    }

    static QString command(Transfer t)
    {
        switch (t) {
        case Transfer::NameListing:
            return QStringLiteral("NLST");
        case Transfer::MachineListing:
            return QStringLiteral("MLSD");
        case Transfer::Download:
            break;
        }
        return QStringLiteral("RETR");
    }

    // The row's transfer; what it brought, to be compared with what the server holds.
    qsizetype transfer()
    {
        switch (GetParam().transfer) {
        case Transfer::NameListing:
            return client.List(QStringLiteral("*.tlx")).size();
        case Transfer::MachineListing: {
            QStringList names;
            for (int i = 0; i < Files; ++i)
                names << QStringLiteral("job-%1.tlx").arg(i, 4, 10, QLatin1Char('0'));
            const QHash<QString, RemoteFacts> facts = client.Facts(names);
            return std::count_if(facts.cbegin(), facts.cend(),
                                 [](const RemoteFacts& f) { return f.size.has_value(); });
        }
        case Transfer::Download:
            break;
        }
        client.Get(QStringLiteral("job-0000.tlx"), SpoolPath(local.file(QStringLiteral("job-0000.tlx"))));
        return local.read(QStringLiteral("job-0000.tlx")) == job ? Files : 0;
    }

    TestFolder root;
    TestFolder local;
    QByteArray job;
    std::unique_ptr<FtpTestServer> server;
    FtpClient client{Stall, Window};
};

class FtpTrickleTest : public FtpSlowTransferTest {};

// A server that sends a few bytes at a time, each well within the stall time-out, is given up
// once a window has brought less than the floor: the session is dropped as after a lost
// connection and nothing of the download is left behind.
TEST_P(FtpTrickleTest, IsCutShortAsALostConnection)
{
    expectCutForItsPace([this] { transfer(); });
    EXPECT_FALSE(client.isOpen());
    EXPECT_TRUE(QDir(local.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

INSTANTIATE_TEST_SUITE_P(Transfers, FtpTrickleTest,
                         ::testing::Values(PaceCase{"name listing", Transfer::NameListing, 20},
                                           PaceCase{"machine listing", Transfer::MachineListing, 20},
                                           PaceCase{"download", Transfer::Download, 20},
                                           PaceCase{"download just under the floor", Transfer::Download,
                                                    static_cast<int>(TransferFloor::MinimumRate) * 2 / 3}),
                         [](const auto& info) { return TestName(info.param.what); });

class FtpSteadyTest : public FtpSlowTransferTest {};

// A slow link that keeps to its pace is served to the end, over several windows.
TEST_P(FtpSteadyTest, IsServedToTheEnd)
{
    QElapsedTimer took;
    took.start();
    EXPECT_EQ(transfer(), Files);
    ASSERT_GT(took.elapsed(), 2 * Window.count()) << "the server did not pace the transfer";
    EXPECT_TRUE(client.isOpen());
}

INSTANTIATE_TEST_SUITE_P(Transfers, FtpSteadyTest,
                         ::testing::Values(PaceCase{"name listing", Transfer::NameListing, 3000},
                                           PaceCase{"machine listing", Transfer::MachineListing, 8000},
                                           PaceCase{"download", Transfer::Download, 8000}),
                         [](const auto& info) { return TestName(info.param.what); });

struct ReplyCase {
    const char* what;
    const char* command;
};

class FtpSlowReplyTest : public ::testing::TestWithParam<ReplyCase> {};

// A server that trickles a reply on the control connection (lines without end, a few bytes at
// a time, each well within the stall time-out) is given up the same way, the login included.
TEST_P(FtpSlowReplyTest, IsCutShortAsALostConnection)
{
    TestFolder root;
    root.write(QStringLiteral("a.tlx"), "a");
    root.write(QStringLiteral("b.tlx"), "b");
    const ReplyCase& c = GetParam();
    FtpTestServer server(
        root.path(), {QStringLiteral("--slow-reply"), QStringLiteral("%1:20").arg(QLatin1String(c.command))});
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    FtpClient client(Stall, Window);
    expectCutForItsPace([&] {
        client.Connect(QStringLiteral("127.0.0.1"), server.port(), FtpTestServer::User,
                       FtpTestServer::Password);
        client.Passive(true);
        if (QLatin1String(c.command) == QLatin1String("FEAT")) {
            client.Facts({QStringLiteral("a.tlx"), QStringLiteral("b.tlx")});
        } else {
            QThread::msleep(FtpClient::FreshReply.count() + 100); // so that the session is asked
            client.CheckForGracefulDisconnect();
        }
    });
    EXPECT_FALSE(client.isOpen());
}

INSTANTIATE_TEST_SUITE_P(Replies, FtpSlowReplyTest,
                         ::testing::Values(ReplyCase{"login", "PASS"}, ReplyCase{"features", "FEAT"},
                                           ReplyCase{"session test", "NOOP"}),
                         [](const auto& info) { return TestName(info.param.what); });

} // namespace
