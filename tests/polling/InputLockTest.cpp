// One agent per input in FTP mode: the server, port, folder and pattern name the input; the
// pattern's case does not make another one.
#include "polling/InputLock.h"
#include "AgentContext.h"
#include "RecordingMessages.h"
#include "RecordingView.h"

#include <QUuid>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct FtpAgent {
    FtpAgent(const QString& folder, const QString& pattern, quint16 port = 2121)
    {
        context.settings.ftpHost = QStringLiteral("192.0.2.7");
        context.settings.hostLabel = QStringLiteral("192.0.2.7");
        context.settings.ftpPort = port;
        context.settings.inputDir = folder;
        context.settings.filePattern = pattern;
    }
    RecordingView view;
    RecordingMessages messages;
    AgentContext context{view, messages};
    InputLock lock{context};
};

TEST(InputLock, TheSameServerFolderAndPatternIsOneInput)
{
    // A folder of its own for this run, so that no other test's agent holds the same lock.
    const QString folder = QStringLiteral("in-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    FtpAgent first(folder, QStringLiteral("*.TLX"));
    ASSERT_TRUE(first.lock.mayPoll());

    const struct {
        const char* name;
        QString pattern;
        QString folder;
        quint16 port;
        bool mayPoll;
    } cases[] = {
        {"same input", QStringLiteral("*.TLX"), folder, 2121, false},
        {"pattern in another case", QStringLiteral("*.tlx"), folder, 2121, false},
        {"folder written another way", QStringLiteral("*.TLX"),
         QStringLiteral("/./") + folder + QStringLiteral("/"), 2121, false},
        {"another pattern", QStringLiteral("*.PDF"), folder, 2121, true},
        {"another folder", QStringLiteral("*.TLX"), folder + QStringLiteral("x"), 2121, true},
        {"another port", QStringLiteral("*.TLX"), folder, 2122, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FtpAgent other(c.folder, c.pattern, c.port);
        EXPECT_EQ(other.lock.mayPoll(), c.mayPoll);
        EXPECT_EQ(other.lock.standby(), !c.mayPoll);
        if (!c.mayPoll) {
            EXPECT_EQ(other.messages.notes,
                      QStringList({QStringLiteral("Another Pellax is polling 192.0.2.7/") + folder +
                                   QStringLiteral("; waiting")}));
        }
    }
}

} // namespace
