// The vsftpd test server itself: it must never take a port held by someone else for its own.
#include "FtpTestServer.h"
#include "TempFolder.h"

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <gtest/gtest.h>

namespace {

TEST(VsftpdTestServer, PortHeldByAnotherListenerIsNoStart)
{
    if (!FtpTestServer::vsftpdInstalled())
        GTEST_SKIP() << "vsftpd is not installed (/usr/sbin/vsftpd)";
    // A listener that accepts connections in its backlog but greets nobody, as another test's
    // server between its bind and its greeting would.
    Poco::Net::ServerSocket other(Poco::Net::SocketAddress(std::string("127.0.0.1"), 0));
    const quint16 port = other.address().port();
    TestFolder root;
    FtpTestServer server(root.path(), {}, FtpTestServer::Kind::Vsftpd);
    EXPECT_FALSE(server.start(port));
    EXPECT_FALSE(server.running());
    EXPECT_TRUE(server.error().contains(QString::number(port))) << server.error().toStdString();
}

TEST(VsftpdTestServer, FreePortGreetsAsThisInstance)
{
    if (!FtpTestServer::vsftpdInstalled())
        GTEST_SKIP() << "vsftpd is not installed (/usr/sbin/vsftpd)";
    TestFolder root;
    FtpTestServer first(root.path(), {}, FtpTestServer::Kind::Vsftpd);
    FtpTestServer second(root.path(), {}, FtpTestServer::Kind::Vsftpd);
    ASSERT_TRUE(first.start()) << first.error().toStdString();
    ASSERT_TRUE(second.start()) << second.error().toStdString();
    EXPECT_NE(first.port(), second.port());
    EXPECT_TRUE(first.running());
    EXPECT_TRUE(second.running());
}

} // namespace
