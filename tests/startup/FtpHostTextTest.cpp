/*
 * Runs FtpHostText::split over a table of host texts and compares the host, the port and the
 * suffix built back from them; what follows the last colon counts as a port up to 65535, while 0
 * and 65536 stay in the host and leave port 21.
 */
#include "FtpHostText.h"

#include <gtest/gtest.h>

TEST(FtpHostText, SplitsOnlyAValidPort)
{
    const struct {
        const char* text;
        const char* host;
        int port;
        bool given;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1", 21, false},
        {"127.0.0.1:2121", "127.0.0.1", 2121, true},
        {"localhost:21", "localhost", 21, true},
        {"ftp.example:65535", "ftp.example", 65535, true},
        {"ftp.example:0", "ftp.example:0", 21, false},
        {"ftp.example:65536", "ftp.example:65536", 21, false},
        {"ftp.example:", "ftp.example:", 21, false},
        {"ftp.example:ab", "ftp.example:ab", 21, false},
        {"ftp.example:-1", "ftp.example:-1", 21, false},
        {"a:b:2000", "a:b", 2000, true},
        {"", "", 21, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const FtpHostText split = FtpHostText::split(QString::fromUtf8(c.text));
        EXPECT_EQ(split.host, QString::fromUtf8(c.host));
        EXPECT_EQ(split.port, c.port);
        EXPECT_EQ(split.portGiven, c.given);
        EXPECT_EQ(split.portSuffix(), c.given ? QStringLiteral(":%1").arg(c.port) : QString());
    }
}
