// What the FTP pass hands to the new copy when its restart comes: what the upload check knows
// of the files after the restart point, for this input.
#include "FtpPassFixture.h"
#include "ftp/UploadMemory.h"

#include <QSet>

using namespace std::chrono_literals;

namespace {

struct HandOverCase {
    const char* name;
    QStringList behaviours;
    bool check;          // the upload check on (no "-NOCHECK")
    bool factsOfTheRest; // the files after the restart point are known
};

class FtpPassHandOverTest : public FtpPassFixture, public ::testing::WithParamInterface<HandOverCase> {};

// Five jobs, a restart after two. One machine listing states every file, so the three left are
// handed over with their sizes; a server asked SIZE and MDTM for the two the copy takes only
// has nothing to hand on; without the check there is no memory at all.
TEST_P(FtpPassHandOverTest, HandsOverWhatItKnowsOfTheFilesLeft)
{
    const HandOverCase& c = GetParam();
    context.settings.persistent = true;
    context.settings.restartAfter = 2;
    context.settings.checkEnabled = c.check;
    const QStringList names{"a.tlx", "b.tlx", "c.tlx", "d.tlx", "e.tlx"};
    for (qsizetype i = 0; i < names.size(); ++i)
        putOnServer(QStringLiteral("in/") + names[i], QByteArray(100 * (i + 1), 'x') + '\n');
    startServer(c.behaviours);
    build();
    pass->setSettleTimeForTest(200ms);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(runPass()) << "the restart ends the pass";
    ASSERT_EQ(launcher.starts.size(), 1);
    const RecordingLauncher::Start& start = launcher.starts.first();
    EXPECT_EQ(start.handedBytesVariable, QByteArray(AgentRestart::HandOverVariable));
    if (!c.check) {
        EXPECT_TRUE(start.handedBytes.isEmpty());
        return;
    }

    QSet<QString> left;
    for (const QString& name : names) {
        if (onServer(QStringLiteral("in/") + name))
            left.insert(name);
    }
    ASSERT_EQ(left.size(), 3);
    QString problem;
    const UploadMemory::Input input{context.settings.ftpHost, context.settings.ftpPort,
                                    context.settings.ftpUser, context.settings.inputDir};
    const auto files =
        UploadMemory::read(start.handedBytes, input, std::chrono::steady_clock::now(), &problem);
    ASSERT_TRUE(files) << problem.toStdString();
    if (!c.factsOfTheRest) {
        EXPECT_TRUE(files->isEmpty());
        return;
    }
    QSet<QString> handed;
    for (const UploadCheck::Remembered& file : *files) {
        handed.insert(file.name);
        const qsizetype index = names.indexOf(file.name);
        ASSERT_GE(index, 0);
        // Stored with LF alone: the size the server states is that of the bytes put there.
        EXPECT_EQ(file.facts.size, std::optional<qint64>(100 * (index + 1) + 1)) << file.name.toStdString();
        EXPECT_FALSE(file.facts.modified.isEmpty());
        EXPECT_GE(file.since, before);
        EXPECT_GE(file.seenAt - file.since, 200ms) << "seen again after the settle time";
    }
    EXPECT_EQ(handed, left);
}

INSTANTIATE_TEST_SUITE_P(Servers, FtpPassHandOverTest,
                         ::testing::Values(HandOverCase{"MachineListing", {}, true, true},
                                           HandOverCase{"SizeAndTimeOnly", serverWithoutMachineListing(),
                                                        true, false},
                                           HandOverCase{"NoCheck", {}, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
