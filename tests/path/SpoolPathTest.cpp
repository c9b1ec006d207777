// The spool-path value: what the file system is given, what the operator is shown, and the
// parts a copy or a log line is built from.
#include "path/SpoolPath.h"

#include <gtest/gtest.h>

namespace {

// One row of the table below: a spelling and what the accessors of SpoolPath must make of it.
struct Spelling {
    const char* title;
    const char* given; // as the operator or a setting writes it
    const char* native;
    const char* shown;
    // Empty when the path ends in a separator, as there is no last part then.
    const char* fileName;
    // Carries no separator at its end: "C:/spool/in/" gives "C:/spool/in". A bare name has an
    // empty folder.
    const char* folder; // native form of folder()
};

// Backslashes are turned on the way in, also when both separators are mixed: "/tmp\\in/job.tlx"
// and "/tmp/in/job.tlx" end up as the same path.
const Spelling spellings[] = {
    {"backslash_folder", "C:\\spool\\in\\", "C:/spool/in/", "C:/spool/in/", "", "C:/spool/in"},
    {"slash_file", "/tmp/in/job.tlx", "/tmp/in/job.tlx", "/tmp/in/job.tlx", "job.tlx", "/tmp/in"},
    {"mixed", "/tmp\\in/job.tlx", "/tmp/in/job.tlx", "/tmp/in/job.tlx", "job.tlx", "/tmp/in"},
    {"bare_name", "job.tlx", "job.tlx", "job.tlx", "job.tlx", ""},
    {"empty", "", "", "", "", ""},
};

class SpoolPathSpelling : public ::testing::TestWithParam<Spelling> {};

TEST_P(SpoolPathSpelling, NativeShownAndParts)
{
    const Spelling& row = GetParam();
    const SpoolPath path(QString::fromUtf8(row.given));
    EXPECT_EQ(path.native(), QString::fromUtf8(row.native));
    EXPECT_EQ(path.shown(), QString::fromUtf8(row.shown));
    EXPECT_EQ(path.fileName(), QString::fromUtf8(row.fileName));
    EXPECT_EQ(path.folder().native(), QString::fromUtf8(row.folder));
    // Derived from the native column, so a bare name is not empty although its folder is.
    EXPECT_EQ(path.isEmpty(), QByteArray(row.native).isEmpty());
}

// The titles become part of the test names, so they have to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, SpoolPathSpelling, ::testing::ValuesIn(spellings),
                         [](const auto& info) { return std::string(info.param.title); });

TEST(SpoolPath, ListedNameKeepsItsBackslash)
{
    // A name from a listing is the file system's own: turning its backslash into a
    // separator would point at another file ("..\\x" one folder up).
    const SpoolPath listed = SpoolPath(QStringLiteral("/in/")).child(QStringLiteral("..\\victim.tlx"));
    EXPECT_EQ(listed.native(), QStringLiteral("/in/..\\victim.tlx"));
    EXPECT_EQ(listed.nativeName(), QStringLiteral("..\\victim.tlx"));
    // Through the constructor the same characters have their backslash turned, which gives
    // "/in/../victim.tlx", so the two values must differ.
    EXPECT_NE(listed, SpoolPath(QStringLiteral("/in/..\\victim.tlx")));
}

TEST(SpoolPath, ChildAndCopyTargetWithAndWithoutSeparator)
{
    EXPECT_EQ(SpoolPath(QStringLiteral("/in")).child(QStringLiteral("a.tlx")).native(),
              QStringLiteral("/in/a.tlx"));
    EXPECT_EQ(SpoolPath(QStringLiteral("\\in\\")).child(QStringLiteral("a.tlx")).native(),
              QStringLiteral("/in/a.tlx"));
    // An empty folder adds no separator; otherwise the name would turn into "/a.tlx", a file in
    // the root.
    EXPECT_EQ(SpoolPath().child(QStringLiteral("a.tlx")).native(), QStringLiteral("a.tlx"));

    // The copy target takes just the last part of the job's path: "sub" is not carried over to the
    // new folder.
    const SpoolPath job(QStringLiteral("/in/sub/a.tlx"));
    EXPECT_EQ(job.inFolder(SpoolPath(QStringLiteral("C:\\bak\\"))).native(), QStringLiteral("C:/bak/a.tlx"));
    EXPECT_EQ(job.inFolder(SpoolPath(QStringLiteral("/bak"))).native(), QStringLiteral("/bak/a.tlx"));
}

TEST(SpoolPath, FromNativeTurnsNothing)
{
    // The constructor would make this "/in/a/b.tlx", with "b.tlx" as its name; fromNative() takes
    // the text as the file system's own.
    const SpoolPath path = SpoolPath::fromNative(QStringLiteral("/in/a\\b.tlx"));
    EXPECT_EQ(path.native(), QStringLiteral("/in/a\\b.tlx"));
    EXPECT_EQ(path.nativeName(), QStringLiteral("a\\b.tlx"));
}

struct Extension {
    const char* title;
    const char* path;
    bool isTlx;
};

// The end of the file name decides, not any dot in the path: "a.tlx.bak" fails on its later
// extension and "x.tlx/readme" because the match lies in the folder. A name that is nothing but
// the extension, ".tlx", still counts.
const Extension extensions[] = {
    {"lower", "/in/a.tlx", true},
    {"mixed_case", "/in/JOB.Tlx", true},
    {"later_extension", "/in/a.tlx.bak", false},
    {"none", "/in/tlx", false},
    {"dot_in_folder_only", "/in/x.tlx/readme", false},
    {"hidden_name", "/in/.tlx", true},
    {"non_ascii_letters_not_folded", "/in/a.tlx\xc3\xa9", false},
};

class SpoolPathExtension : public ::testing::TestWithParam<Extension> {};

TEST_P(SpoolPathExtension, ComparedWithoutCase)
{
    // The wanted extension is given in capitals and with its dot, so even the "lower" row passes
    // just when case is ignored.
    EXPECT_EQ(SpoolPath(QString::fromUtf8(GetParam().path)).hasExtension(QStringLiteral(".TLX")),
              GetParam().isTlx);
}

INSTANTIATE_TEST_SUITE_P(Rows, SpoolPathExtension, ::testing::ValuesIn(extensions),
                         [](const auto& info) { return std::string(info.param.title); });

} // namespace
