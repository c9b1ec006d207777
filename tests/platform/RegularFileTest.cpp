#include "platform/RegularFile.h"

#include "TempFolder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

struct NameCase {
    const char* name;
    bool (*make)(const TestFolder& folder, const QString& path);
    bool opened;
    bool notRegular;
};

const NameCase NameCases[] = {
    {"RegularFile",
     [](const TestFolder& f, const QString&) { return !f.write(QStringLiteral("JOB.TLX"), "job").isEmpty(); },
     true, false},
    {"LinkToARegularFile",
     [](const TestFolder& f, const QString& p) {
         return QFile::link(f.write(QStringLiteral("real"), "job"), p);
     },
     true, false},
    {"Nothing", [](const TestFolder&, const QString&) { return true; }, false, false},
    {"DanglingLink",
     [](const TestFolder& f, const QString& p) { return QFile::link(f.file(QStringLiteral("gone")), p); },
     false, false},
    {"Folder", [](const TestFolder&, const QString& p) { return QDir().mkpath(p); }, false, true},
    {"Pipe",
     [](const TestFolder&, const QString& p) {
         return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0;
     },
     false, true},
    {"LinkToDevZero",
     [](const TestFolder&, const QString& p) { return QFile::link(QStringLiteral("/dev/zero"), p); }, false,
     true},
};

class NameHolds : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameHolds, OnlyARegularFileIsKeptOpenAndNothingWaits)
{
    TestFolder folder;
    const QString path = folder.file(QStringLiteral("JOB.TLX"));
    ASSERT_TRUE(GetParam().make(folder, path));
    const platform::RegularFile file(path);
    EXPECT_EQ(file.isOpen(), GetParam().opened);
    EXPECT_EQ(file.notRegular(), GetParam().notRegular);
}

INSTANTIATE_TEST_SUITE_P(RegularFile, NameHolds, ::testing::ValuesIn(NameCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RegularFile, TheOpenFileStaysItselfWhenAnotherTakesItsNameAndChangesWhenWritten)
{
    TestFolder folder;
    const QString path = folder.write(QStringLiteral("JOB.TLX"), "the first job");
    const platform::RegularFile first(path);
    ASSERT_TRUE(first.isOpen());
    EXPECT_TRUE(platform::sameContent(*platform::targetIdentity(path), first.identity()));

    const QString side = folder.write(QStringLiteral("JOB.TLX.part"), "the second job");
    ASSERT_EQ(::rename(QFile::encodeName(side).constData(), QFile::encodeName(path).constData()), 0);
    EXPECT_TRUE(first.unchanged()) << "a rename over its name is no change of the open file";
    EXPECT_FALSE(platform::sameContent(*platform::targetIdentity(path), first.identity()));

    const platform::RegularFile second(path);
    ASSERT_TRUE(second.isOpen());
    QFile writer(path);
    ASSERT_TRUE(writer.open(QIODevice::Append));
    writer.write(" and more");
    writer.close();
    EXPECT_FALSE(second.unchanged()) << "written in place";
}

} // namespace
