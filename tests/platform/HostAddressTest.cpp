#include "platform/HostAddress.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

bool isDottedIpv4(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok || value < 0 || value > 255 || part.isEmpty() || part.size() > 3)
            return false;
    }
    return true;
}

TEST(ResolveHostAddress, Table)
{
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {{"localhost", "127.0.0.1"},
                 {"127.0.0.1", "127.0.0.1"},
                 {"10.1.2.3", "10.1.2.3"},
                 {"no-such-host.invalid", ""},
                 {"", ""},
                 {"   ", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(platform::ResolveHostAddress(QString::fromUtf8(c.name)), QString::fromUtf8(c.expected))
            << c.name;
}

TEST(LocalAddress, IsAnInterfaceAddressNeverTheHostNameLookup)
{
    const QString address = platform::LocalAddress();
    ASSERT_TRUE(isDottedIpv4(address)) << address.toStdString();
    // Some Linux systems map the host's own name to this address in /etc/hosts, so getting it
    // would betray a name lookup.
    EXPECT_NE(address, QStringLiteral("127.0.1.1"));
    if (address == QStringLiteral("127.0.0.1"))
        return; // no network interface beside loopback
    EXPECT_FALSE(address.startsWith(QStringLiteral("127.")));

    // Cross-check with the system's own list of this host's addresses, where it is installed.
    const QString hostnameTool = QStandardPaths::findExecutable(QStringLiteral("hostname"));
    if (hostnameTool.isEmpty())
        return;
    QProcess tool;
    tool.start(hostnameTool, {QStringLiteral("-I")});
    ASSERT_TRUE(tool.waitForFinished());
    const QStringList listed = QString::fromLocal8Bit(tool.readAllStandardOutput())
                                   .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    EXPECT_TRUE(listed.contains(address)) << address.toStdString();
}

} // namespace
