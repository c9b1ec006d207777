// The listing of a drop folder and the look at one name, as the polling pass and the pipeline
// make them.
#include "platform/SpoolFiles.h"

#include "TempFolder.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// A drop folder with a bit of everything: what is listed, what only is named.
class DropFolder : public ::testing::Test {
protected:
    // A failed ASSERT in here keeps the test body from running, so no test judges a folder that
    // was only half made.
    void SetUp() override
    {
        folder.write(QStringLiteral("a.tlx"), "job");
        folder.write(QStringLiteral("b.zip"), "PK");
        folder.write(QStringLiteral(".hidden.tlx"), "job");
        ASSERT_TRUE(QDir().mkpath(folder.file(QStringLiteral("sub"))));
        // The pipe has a job's name but no writer: a plain blocking open for reading would wait on
        // it, so it has to be told apart by its type.
        ASSERT_EQ(::mkfifo(QFile::encodeName(folder.file(QStringLiteral("pipe.tlx"))).constData(), 0600), 0);
        ASSERT_TRUE(
            QFile::link(folder.file(QStringLiteral("a.tlx")), folder.file(QStringLiteral("link.tlx"))));
        // Nothing is ever written as "gone": the link's name is in the folder but leads nowhere.
        ASSERT_TRUE(
            QFile::link(folder.file(QStringLiteral("gone")), folder.file(QStringLiteral("broken.tlx"))));
        ASSERT_TRUE(QFile::link(folder.file(QStringLiteral("sub")), folder.file(QStringLiteral("sublink"))));
    }

    QByteArray native() const { return QFile::encodeName(folder.path()); }

    TestFolder folder;
};

// A folder gives its names in no fixed order, so both sides are compared sorted.
QStringList sorted(QStringList names)
{
    names.sort();
    return names;
}

} // namespace

// The first callback decides by name alone, the second gets what is left after the look at the
// type. b.zip is a regular file but refused by name; pipe.tlx, sub, sublink and broken.tlx are
// wanted by name but are no regular files. link.tlx is listed because its target is one.
TEST_F(DropFolder, EveryNameIsOfferedAndOnlyWantedRegularFilesAreListed)
{
    QStringList offered;
    QStringList listed;
    platform::listRegularFiles(
        native(),
        [&offered](const QByteArray& name) {
            offered << QString::fromLocal8Bit(name);
            return name != "b.zip";
        },
        [&listed](platform::ListedFile file) {
            EXPECT_TRUE(file.modified.isValid()) << file.name.constData();
            listed << QString::fromLocal8Bit(file.name);
            return true;
        });
    EXPECT_EQ(sorted(offered), QStringList({".hidden.tlx", "a.tlx", "b.zip", "broken.tlx", "link.tlx",
                                            "pipe.tlx", "sub", "sublink"}));
    EXPECT_EQ(sorted(listed), QStringList({".hidden.tlx", "a.tlx", "link.tlx"}));
}

TEST_F(DropFolder, ListingEndsWhereTheListerSaysSo)
{
    int offered = 0;
    QStringList listed;
    QString firstListed;
    int offeredUpToIt = 0;
    platform::listRegularFiles(
        native(),
        [&offered](const QByteArray&) {
            ++offered;
            return true;
        },
        [&](platform::ListedFile file) {
            listed << QString::fromLocal8Bit(file.name);
            // How many names come before the first regular file depends on the folder's order, so
            // the count is taken at that moment and compared at the end, not with a fixed number.
            offeredUpToIt = offered;
            return false;
        });
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(offered, offeredUpToIt) << "no name offered after the listing ended";
}

TEST(SpoolFiles, MissingFolderListsNothing)
{
    TestFolder folder;
    bool asked = false;
    platform::listRegularFiles(
        QFile::encodeName(folder.file(QStringLiteral("none"))),
        [&asked](const QByteArray&) { return asked = true; },
        [&asked](platform::ListedFile) { return asked = true; });
    EXPECT_FALSE(asked);
}

TEST_F(DropFolder, ExistsAgreesWithTheFullLook)
{
    for (const char* name : {"a.tlx", "link.tlx", "broken.tlx", "sub", "pipe.tlx", "nothing"}) {
        const QByteArray path = QFile::encodeName(folder.file(QString::fromLatin1(name)));
        const platform::FileState state = platform::fileState(path);
        EXPECT_EQ(platform::exists(path), state.exists) << name;
    }
    // Fixed answers as well, since the loop would also pass if both functions were wrong in the
    // same way. Links are followed: link.tlx exists through a.tlx, broken.tlx does not.
    EXPECT_TRUE(platform::exists(QFile::encodeName(folder.file(QStringLiteral("link.tlx")))));
    EXPECT_FALSE(platform::exists(QFile::encodeName(folder.file(QStringLiteral("broken.tlx")))));
    EXPECT_FALSE(platform::exists(QByteArray()));
}
