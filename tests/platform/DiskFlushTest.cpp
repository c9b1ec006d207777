// One flush for a group of copies: it answers for every file and folder kept, whatever the
// disk was already asked to write.
#include "platform/DiskFlush.h"

#include "TempFolder.h"

#include <QFile>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

struct Kept {
    const char* name;
    int copies;
    bool pipe;          // a descriptor that cannot be flushed, kept halfway through the copies
    bool missingFolder; // a folder that is gone by the flush
    bool whole;
};

class GroupFlush : public ::testing::TestWithParam<Kept> {};

} // namespace

TEST_P(GroupFlush, AnswersForEverythingKept)
{
    TestFolder folder;
    platform::DiskFlush flush;
    int ends[2] = {-1, -1};
    for (int i = 0; i < GetParam().copies; ++i) {
        if (GetParam().pipe && i == GetParam().copies / 2) {
            ASSERT_EQ(::pipe(ends), 0);
            flush.keepFile(ends[1]);
        }
        const QString path = folder.write(QStringLiteral("copy%1.TLX").arg(i), QByteArray(2048, 'x'));
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        flush.keepFile(fd);
        ::close(fd); // the flush holds its own duplicate
    }
    flush.keepFolder(QFile::encodeName(folder.path()));
    if (GetParam().missingFolder)
        flush.keepFolder(QFile::encodeName(folder.file(QStringLiteral("gone"))));
    EXPECT_EQ(flush.files(), GetParam().copies + (GetParam().pipe ? 1 : 0));

    EXPECT_EQ(flush.flush(), GetParam().whole);
    EXPECT_EQ(flush.reason().isEmpty(), GetParam().whole) << qPrintable(flush.reason());
    EXPECT_TRUE(flush.empty()) << "nothing is kept after a flush";

    // The next group through the same flush is answered for itself.
    for (int i = 0; i < 5; ++i) {
        const QString path = folder.write(QStringLiteral("next%1.TLX").arg(i), QByteArray(2048, 'y'));
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        flush.keepFile(fd);
        ::close(fd);
    }
    flush.keepFolder(QFile::encodeName(folder.path()));
    EXPECT_TRUE(flush.flush()) << qPrintable(flush.reason());
    for (int fd : ends)
        if (fd >= 0)
            ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(Rows, GroupFlush,
                         ::testing::Values(Kept{"Copies", 20, false, false, true},
                                           Kept{"APipeAmongThem", 20, true, false, false},
                                           Kept{"AFolderGone", 20, false, true, false}),
                         [](const ::testing::TestParamInfo<Kept>& info) { return info.param.name; });
