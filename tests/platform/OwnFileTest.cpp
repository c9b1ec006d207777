#include "platform/OwnFile.h"

#include "OtherUser.h"
#include "TempFolder.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// A state file is read only where it is plainly our own: a link, another user's file, a
// folder or an oversized file under the name is never taken for it.
TEST(OwnFile, OnlyARegularFileOfOurOwnUserIsRead)
{
    TestFolder folder;
    const QString own = folder.write(QStringLiteral("own"), "kept state");
    EXPECT_EQ(platform::readOwnFile(own, 1024), std::optional<QByteArray>("kept state"));
    EXPECT_EQ(platform::readOwnFile(own, 4), std::nullopt) << "larger than allowed";
    EXPECT_EQ(platform::readOwnFile(folder.file(QStringLiteral("missing")), 1024), std::nullopt);
    EXPECT_EQ(platform::readOwnFile(folder.path(), 1024), std::nullopt) << "a folder";

    const QString link = folder.file(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(own, link));
    EXPECT_EQ(platform::readOwnFile(link, 1024), std::nullopt) << "a link, even to our own file";

    if (!OtherUser::available())
        GTEST_SKIP() << "a file of another user needs root to make";
    const QString foreign = folder.write(QStringLiteral("foreign"), "planted");
    ASSERT_EQ(QProcess::execute(QStringLiteral("/bin/chown"), {QString::number(OtherUser::Id), foreign}), 0);
    EXPECT_EQ(platform::readOwnFile(foreign, 1024), std::nullopt);
}

} // namespace
