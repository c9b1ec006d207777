// Downloads into a work folder that other local users can write to, as the system's
// temporary folder is.
#include "FtpPassFixture.h"
#include "OtherUser.h"

#include <QFileInfo>
#include <QProcess>

namespace {

class FtpWorkFolderTest : public FtpPassFixture {
protected:
    void SetUp() override
    {
        FtpPassFixture::SetUp();
        if (!OtherUser::available())
            GTEST_SKIP() << "playing another local user needs root";
        // Everyone may create names in the work folder; the path to it is open to all.
        ASSERT_EQ(QProcess::execute(QStringLiteral("/bin/chmod"), {QStringLiteral("0755"), work.path()}), 0);
        ASSERT_EQ(
            QProcess::execute(QStringLiteral("/bin/chmod"), {QStringLiteral("1777"), work.file("temp")}), 0);
    }
    QString temp(const QString& name) const { return work.file(QStringLiteral("temp/") + name); }
};

// Another user plants links under every name the download could be given in advance: the
// server's bytes never go through them, and the job still arrives whole.
TEST_F(FtpWorkFolderTest, LinksPlantedByAnotherUserAreNeverWrittenThrough)
{
    const QString victim = work.write(QStringLiteral("victim.txt"), "precious");
    const QString otherVictim = work.write(QStringLiteral("other-victim.txt"), "precious too");
    ASSERT_TRUE(OtherUser::plantLink(victim, temp(QStringLiteral("a.tlx.download"))));
    ASSERT_TRUE(OtherUser::plantLink(otherVictim, temp(QStringLiteral("a.tlx"))));
    putOnServer(QStringLiteral("in/a.tlx"), "job from the server\n");
    startServer();

    ASSERT_TRUE(runPass());

    EXPECT_EQ(work.read(QStringLiteral("victim.txt")), QByteArray("precious"));
    EXPECT_EQ(work.read(QStringLiteral("other-victim.txt")), QByteArray("precious too"));
    EXPECT_EQ(context.settings.filesProcessed, 1);
    EXPECT_FALSE(onServer(QStringLiteral("in/a.tlx")));
    EXPECT_EQ(work.read(QStringLiteral("backup/a.tlx")), QByteArray("job from the server\r\n"));
    EXPECT_TRUE(QFileInfo(temp(QStringLiteral("a.tlx.download"))).isSymLink())
        << "another user's name, left be";
}

} // namespace
