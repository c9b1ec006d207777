// One agent per input: in FTP mode the server, port, folder and pattern name the input (the
// pattern's case does not make another one); a folder or lock file made again under its name
// is still one input.
#include "polling/InputLock.h"
#include "AgentContext.h"
#include "RecordingMessages.h"
#include "RecordingView.h"
#include "TempFolder.h"

#include <QDir>
#include <QFile>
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

struct LocalAgent {
    explicit LocalAgent(const QString& folder) { context.settings.inputDir = folder; }
    RecordingView view;
    RecordingMessages messages;
    AgentContext context{view, messages};
    InputLock lock{context};
};

struct InputAgain {
    const char* name;
    bool ftp;
    // Takes the input away and puts another under its name: the folder, or the lock file.
    void (*again)(const QString& folder, const QString& lockFile);
    bool holderAsksFirst; // the agent that held the old one asks before the other
};

void removeAndMakeAgain(const QString& folder, const QString&)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
}

void moveAwayAndMakeAnother(const QString& folder, const QString&)
{
    const QString aside = QDir::cleanPath(folder) + QStringLiteral(".old");
    QDir().rename(QDir::cleanPath(folder), aside);
    QDir().mkpath(folder);
    QDir(aside).removeRecursively();
}

void removeTheLockFile(const QString&, const QString& lockFile)
{
    QFile::remove(lockFile);
}

const InputAgain InputsAgain[] = {
    {"FolderRemovedAndMadeAgain_HolderFirst", false, removeAndMakeAgain, true},
    {"FolderRemovedAndMadeAgain_OtherFirst", false, removeAndMakeAgain, false},
    {"FolderMovedAwayAndAnotherMade_HolderFirst", false, moveAwayAndMakeAnother, true},
    {"FolderMovedAwayAndAnotherMade_OtherFirst", false, moveAwayAndMakeAnother, false},
    {"LockFileRemoved_OtherFirst", true, removeTheLockFile, false},
};

class OneAgentPerInputAgain : public ::testing::TestWithParam<InputAgain> {};

// The lock was on the input that went: the one under the name now is polled by one agent only,
// whichever of the two asks first.
TEST_P(OneAgentPerInputAgain, OnlyOneAgentPollsTheInputUnderTheName)
{
    TestFolder work;
    const QString folder = work.file(QStringLiteral("in"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString ftpFolder = QStringLiteral("in-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::unique_ptr<FtpAgent> ftpHolder, ftpOther;
    std::unique_ptr<LocalAgent> localHolder, localOther;
    InputLock* holder = nullptr;
    InputLock* other = nullptr;
    QString lockFile;
    if (GetParam().ftp) {
        ftpHolder = std::make_unique<FtpAgent>(ftpFolder, QStringLiteral("*.TLX"));
        ftpOther = std::make_unique<FtpAgent>(ftpFolder, QStringLiteral("*.TLX"));
        holder = &ftpHolder->lock;
        other = &ftpOther->lock;
        ASSERT_TRUE(holder->mayPoll());
        lockFile = holder->lockPath();
        ASSERT_TRUE(QFile::exists(lockFile));
    } else {
        localHolder = std::make_unique<LocalAgent>(folder);
        localOther = std::make_unique<LocalAgent>(folder);
        holder = &localHolder->lock;
        other = &localOther->lock;
        ASSERT_TRUE(holder->mayPoll());
    }
    ASSERT_FALSE(other->mayPoll()) << "one input, one agent";

    GetParam().again(folder, lockFile);
    bool holderPolls = false;
    bool otherPolls = false;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        if (GetParam().holderAsksFirst) {
            holderPolls = holder->mayPoll();
            otherPolls = other->mayPoll();
        } else {
            otherPolls = other->mayPoll();
            holderPolls = holder->mayPoll();
        }
        EXPECT_NE(holderPolls, otherPolls) << "both poll, or neither";
    }
    EXPECT_EQ(holderPolls, GetParam().holderAsksFirst) << "the first to ask after the change polls";
    if (!lockFile.isEmpty())
        QFile::remove(lockFile);
}

INSTANTIATE_TEST_SUITE_P(Ways, OneAgentPerInputAgain, ::testing::ValuesIn(InputsAgain),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
