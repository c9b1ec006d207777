/*
 * Checks the widest mode a new folder may get, from a reference folder's mode and the process's
 * umask. The expected values follow (reference & ~mask & 0777) | 0700, with 0777 as the start when
 * no reference is given. A reference that is missing or is a plain file gives 0700.
 */
#include "platform/FolderMode.h"

#include "TempFolder.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// The file mode mask of this process for the test's time.
class MaskGuard {
public:
    explicit MaskGuard(mode_t mask) : m_old(::umask(mask)) {}
    ~MaskGuard() { ::umask(m_old); }

private:
    mode_t m_old;
};

TEST(FolderMode, NoWiderThanTheReferenceNorTheMaskAndAlwaysTheOwnersOwn)
{
    const struct {
        unsigned reference;
        mode_t mask;
        unsigned ceiling;
    } cases[] = {{0750, 022, 0750}, {0777, 022, 0755}, {01777, 002, 0775}, {0700, 0, 0700},
                 {0500, 022, 0700}, {0755, 077, 0700}, {0711, 022, 0711}};
    // 01777 with mask 002 gives 0775, as the sticky bit is dropped; 0500 with 022 gives 0700, as
    // the owner's bits are added.
    for (const auto& c : cases) {
        TestFolder folder;
        ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), mode_t(c.reference)), 0);
        const MaskGuard mask(c.mask);
        EXPECT_EQ(platform::folderModeCeiling(folder.path()), c.ceiling)
            << std::oct << "reference " << c.reference << " mask " << c.mask;
    }
}

TEST(FolderMode, WithoutAReferenceTheMaskDecidesAndAMissingOneKeepsItPrivate)
{
    const MaskGuard mask(027);
    EXPECT_EQ(platform::folderModeCeiling(QString()), 0750u);
    TestFolder folder;
    EXPECT_EQ(platform::folderModeCeiling(folder.file(QStringLiteral("missing"))), 0700u);
    EXPECT_EQ(platform::folderModeCeiling(folder.write(QStringLiteral("a-file"), "x")), 0700u);
}

} // namespace
