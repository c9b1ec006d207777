/*
 * Checks the path helpers that let paths written with backslashes and drive letters work on this
 * system. Separators are converted, folders are made together with their parents, and a root or
 * the kind of host is told from the path or the folders found. Some tests change the environment
 * or the current folder, which the whole process shares, and so must put them back.
 */
#include "platform/NativePath.h"

#include "EnvironmentGuard.h"
#include "TempFolder.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

TEST(NativePath, BackslashesBecomeSlashes)
{
    // Each backslash becomes one slash and nothing else is tidied: a doubled one stays doubled,
    // and a trailing one stays.
    const struct {
        const char* given;
        const char* expected;
    } cases[] = {{"C:\\spool\\in\\", "C:/spool/in/"}, {"/a/b", "/a/b"}, {"a\\\\b", "a//b"}, {"", ""},
                 {"rel\\x.log", "rel/x.log"},         {"\\", "/"}};
    for (const auto& c : cases)
        EXPECT_EQ(platform::nativePath(QString::fromUtf8(c.given)), QString::fromUtf8(c.expected)) << c.given;
}

TEST(NativePath, TempFolderFollowsTheSystemAndEndsInASeparator)
{
    EnvironmentGuard guard({"TMPDIR"});
    TestFolder folder;
    qputenv("TMPDIR", QFile::encodeName(folder.path()));
    EXPECT_EQ(platform::systemTempFolder(), QDir::tempPath() + QLatin1Char('/'));
    EXPECT_TRUE(platform::systemTempFolder().endsWith(QLatin1Char('/')));
    EXPECT_TRUE(QFileInfo(platform::systemTempFolder()).isDir());
}

TEST(NativePath, CreatesFoldersWithTheirParents)
{
    TestFolder folder;
    // Given with backslashes on purpose: the function has to convert them itself, or it would make
    // one folder with an odd name instead of three nested ones.
    const QString nested = folder.path() + QStringLiteral("\\a\\b\\c\\");
    EXPECT_TRUE(platform::createFolderWithParents(nested));
    EXPECT_TRUE(QFileInfo(folder.file(QStringLiteral("a/b/c"))).isDir());
    EXPECT_TRUE(platform::createFolderWithParents(nested)) << "an existing folder is fine";

    const QString file = folder.write(QStringLiteral("plain"), "x");
    EXPECT_FALSE(platform::createFolderWithParents(file)) << "a file is no folder";
    EXPECT_FALSE(platform::createFolderWithParents(file + QStringLiteral("/below")));
    EXPECT_FALSE(platform::createFolderWithParents(QString()));
}

TEST(NativePath, FoldersMadeArePrivateAndNamed)
{
    TestFolder folder;
    QStringList made;
    ASSERT_TRUE(platform::createFolderWithParents(folder.path() + QStringLiteral("/a/b/"), &made));
    EXPECT_EQ(made, QStringList({folder.file(QStringLiteral("a")), folder.file(QStringLiteral("a/b"))}));
    // Qt reports the owner's bits and, separately, those of the current user. The test owns these
    // folders, so both sets show up for mode 0700.
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                           QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    for (const QString& f : made)
        EXPECT_EQ(QFileInfo(f).permissions(), ownerOnly) << f.toStdString();
    made.clear();
    ASSERT_TRUE(platform::createFolderWithParents(folder.file(QStringLiteral("a/b/c")), &made));
    EXPECT_EQ(made, QStringList({folder.file(QStringLiteral("a/b/c"))})) << "existing parents are not named";
}

// Only "/" and "C:" followed by one separator of either kind count as a root. "C:" alone, another
// drive and "//" do not.
TEST(NativePath, SystemRoot)
{
    const struct {
        const char* path;
        bool root;
    } cases[] = {{"C:/", true},  {"C:\\", true}, {"/", true},   {"C:/SPOOL/", false},
                 {"D:/", false}, {"C:", false},  {"//", false}, {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(platform::isSystemRoot(QString::fromUtf8(c.path)), c.root) << c.path;
}

TEST(NativePath, HostSystemLabelFromADriveZFolder)
{
    TestFolder folder;
    const QString saved = QDir::currentPath();
    // The label is worked out from a folder named "Z:" in the current folder, an ordinary name on
    // this file system: without it the label is empty, with it "Linux", and with "Users" inside it
    // "MacOS".
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    const QString none = platform::hostSystemLabel();
    QDir().mkdir(QStringLiteral("Z:"));
    const QString linux = platform::hostSystemLabel();
    QDir().mkdir(QStringLiteral("Z:/Users"));
    const QString mac = platform::hostSystemLabel();
    // All three labels are collected first, so the current folder is back before anything is
    // compared and before the temporary folder goes.
    QDir::setCurrent(saved);

    EXPECT_EQ(none, QString());
    EXPECT_EQ(linux, QStringLiteral("Linux"));
    EXPECT_EQ(mac, QStringLiteral("MacOS"));
}

} // namespace
