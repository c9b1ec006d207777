// What a machine listing (MLSD, MLST) and a FEAT reply tell about a server's files.
#include "ftp/FtpMachineListing.h"

#include "TestName.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Checks how the text of FTP machine listings is turned into file facts. Single lines go through
// the static entry(), a whole listing goes through feed() and then finish(), and singleEntry() and
// offeredIn() each take one complete reply. A table row holds its input and the expected result,
// and its what text serves both as the test name and as the label of a failure. The facts in Job
// are the expected value for the entry table and for the whole-reply tests alike.
struct EntryCase {
    const char* what;
    const char* line;
    // std::nullopt means that the line must yield no entry. Otherwise the name comes first, then
    // its size and its time, which stays text as sent.
    std::optional<std::pair<QString, RemoteFacts>> entry;
};

class FtpMachineEntryTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(FtpMachineEntryTest, KeepsSizedPlainFilesOnly)
{
    const EntryCase& c = GetParam();
    const auto entry = FtpMachineListing::entry(QString::fromUtf8(c.line));
    // Stops the row when only one side holds a value, so c.entry is not dereferenced empty below.
    ASSERT_EQ(entry.has_value(), c.entry.has_value()) << c.what;
    if (entry) {
        EXPECT_EQ(entry->first, c.entry->first) << c.what;
        EXPECT_EQ(entry->second, c.entry->second) << c.what;
    }
}

const RemoteFacts Job{2048, QStringLiteral("20261218101500")};

// The first blank after the facts ends them and the rest is the name: with two blanks before "a;
// b.tlx" the second belongs to the name, and the later semicolon splits nothing. A missing time is
// accepted and left empty, but a missing or malformed size drops the line, so "12x" must not pass
// as 12.
INSTANTIATE_TEST_SUITE_P(
    Entries, FtpMachineEntryTest,
    ::testing::Values(
        EntryCase{"a file", "type=file;size=2048;modify=20261218101500;perm=radfw; a.tlx",
                  std::make_pair(QStringLiteral("a.tlx"), Job)},
        EntryCase{"facts in any case and order", "Modify=20261218101500;SIZE=2048;Type=File; a.tlx",
                  std::make_pair(QStringLiteral("a.tlx"), Job)},
        EntryCase{"a name with blanks and a semicolon",
                  "type=file;size=2048;modify=20261218101500;  a; b.tlx",
                  std::make_pair(QStringLiteral(" a; b.tlx"), Job)},
        EntryCase{
            "fractions of a second are kept", "type=file;size=1;modify=20261218101500.250; a.tlx",
            std::make_pair(QStringLiteral("a.tlx"), RemoteFacts{1, QStringLiteral("20261218101500.250")})},
        EntryCase{"no time", "type=file;size=7; a.tlx",
                  std::make_pair(QStringLiteral("a.tlx"), RemoteFacts{7, {}})},
        EntryCase{"a folder", "type=dir;size=4096;modify=20261218101500; sub", std::nullopt},
        EntryCase{"the folder itself", "type=cdir;modify=20261218101500; .", std::nullopt},
        EntryCase{"a link", "type=OS.unix=slink:/etc/passwd;size=9; l.tlx", std::nullopt},
        EntryCase{"no size", "type=file;modify=20261218101500; a.tlx", std::nullopt},
        EntryCase{"a size that is no number", "type=file;size=12x; a.tlx", std::nullopt},
        EntryCase{"a negative size", "type=file;size=-1; a.tlx", std::nullopt},
        EntryCase{"no type", "size=2048; a.tlx", std::nullopt}, EntryCase{"no facts", " a.tlx", std::nullopt},
        EntryCase{"no name", "type=file;size=1; ", std::nullopt},
        EntryCase{"no end of the facts", "type=file;size=1;a.tlx", std::nullopt}),
    [](const auto& info) { return TestName(info.param.what); });

TEST(FtpMachineListingTest, ListingBytesBecomeFactsByName)
{
    // The last line has no line end, so b.tlx appears only if finish() also takes the pending
    // line. The cdir and dir lines yield nothing, which leaves two files from four lines.
    const std::string bytes = "type=cdir;modify=20261218101500; .\r\n"
                              "type=file;size=2048;modify=20261218101500; a.tlx\r\n"
                              "type=dir;modify=20261218101500; sub\r\n"
                              "type=file;size=5;modify=20261218101501; b.tlx";
    FtpMachineListing listing;
    // One byte per call puts a chunk border inside every fact, name and CR LF pair.
    for (char ch : bytes)
        listing.feed(&ch, 1);
    const QHash<QString, RemoteFacts> files = listing.finish();
    EXPECT_EQ(files.size(), 2);
    EXPECT_EQ(files.value(QStringLiteral("a.tlx")), Job);
    EXPECT_EQ(files.value(QStringLiteral("b.tlx")), (RemoteFacts{5, QStringLiteral("20261218101501")}));
}

TEST(FtpMachineListingTest, MlstReplyGivesTheOneEntryWhateverItsPath)
{
    // The entry is the line that starts with a blank, between the two 250 lines. Only its facts
    // come back, so the full path in place of a bare name does not matter.
    EXPECT_EQ(FtpMachineListing::singleEntry("250-Listing \"/in/a.tlx\":\n"
                                             " type=file;size=2048;modify=20261218101500; /in/a.tlx\r\n"
                                             "250 End MLST."),
              Job);
    EXPECT_FALSE(
        FtpMachineListing::singleEntry("250-Listing \"/in/sub\":\n type=dir;modify=1; /in/sub\n250 End"));
    EXPECT_FALSE(FtpMachineListing::singleEntry("550 No such file or directory."));
}

struct FeatCase {
    const char* what;
    const char* reply;
    bool offered;
};

class FtpFeatTest : public ::testing::TestWithParam<FeatCase> {};

TEST_P(FtpFeatTest, MachineListingIsUsedOnlyWithSizeAndModifyOn)
{
    EXPECT_EQ(FtpMachineListing::offeredIn(GetParam().reply), GetParam().offered) << GetParam().what;
}

// A star marks a fact as switched on, so "size;" without one gives false even though modify is on.
// The separate SIZE and MDTM features do not stand in for MLST, and the word MLST in the opening
// 211 line does not count as a feature.
INSTANTIATE_TEST_SUITE_P(
    Replies, FtpFeatTest,
    ::testing::Values(
        FeatCase{"pyftpdlib",
                 "211-Features supported:\n EPRT\n EPSV\n MDTM\n MLST type*;perm*;size*;modify*;unique*;\n"
                 " SIZE\n211 End FEAT.",
                 true},
        FeatCase{"vsftpd", "211-Features:\n EPRT\n EPSV\n MDTM\n PASV\n REST STREAM\n SIZE\n TVFS\n211 End",
                 false},
        FeatCase{"size switched off", "211-Features:\n MLST type*;size;modify*;\n211 End", false},
        FeatCase{"no modify", "211-Features:\n MLST type*;size*;\n211 End", false},
        FeatCase{"lower case", "211-Features:\n mlst Type*;Size*;Modify*;\r\n211 End", true},
        FeatCase{"FEAT refused", "500 Command \"FEAT\" not understood.", false},
        FeatCase{"MLST only in a text", "211-Features: no MLST size*;modify*\n211 End", false}),
    [](const auto& info) { return TestName(info.param.what); });

} // namespace
