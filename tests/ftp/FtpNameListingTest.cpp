// How a name listing's bytes become names.
#include "ftp/FtpNameListing.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Checks that the raw bytes of a name listing come out as the same list of names however they are
// cut into chunks. Each row is run through two listings, one fed byte by byte and one fed whole,
// and finish() on both must give the row's names.
struct ListingCase {
    const char* what;
    std::string bytes;
    QStringList names;
};

class FtpNameListingTest : public ::testing::TestWithParam<ListingCase> {};

TEST_P(FtpNameListingTest, SplitsLinesAsServersSendThem)
{
    const ListingCase& c = GetParam();
    // Fed one byte at a time and in one piece: chunk borders must not matter.
    FtpNameListing bytewise;
    for (char ch : c.bytes)
        bytewise.feed(&ch, 1);
    FtpNameListing whole;
    whole.feed(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(bytewise.finish(), c.names) << c.what;
    EXPECT_EQ(whole.finish(), c.names) << c.what;
}

// One byte over the limit; together with the row of exactly MaxNameBytes it pins the limit as
// inclusive.
const std::string overlong(FtpNameListing::MaxNameBytes + 1, 'x');

// An over-long line must vanish without taking the next one along, so ok.tlx still appears. Path
// parts such as "../" pass through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Lines, FtpNameListingTest,
    ::testing::Values(
        ListingCase{"CR LF", "a.tlx\r\nb.txt\r\n", {"a.tlx", "b.txt"}},
        ListingCase{"LF only", "a.tlx\nb.txt\n", {"a.tlx", "b.txt"}},
        ListingCase{"no final line end", "a.tlx\r\nb.txt", {"a.tlx", "b.txt"}},
        ListingCase{"empty listing", "", {}}, ListingCase{"empty lines", "\r\n\r\na.tlx\r\n\n", {"a.tlx"}},
        ListingCase{"blanks are part of a name", " a b.tlx \r\n", {" a b.tlx "}},
        ListingCase{"UTF-8", "gr\xc3\xbc\xc3\x9f.tlx\r\n", {QString::fromUtf8("gr\xc3\xbc\xc3\x9f.tlx")}},
        ListingCase{"names kept as sent", "../up.tlx\r\nsub/x.tlx\r\n", {"../up.tlx", "sub/x.tlx"}},
        ListingCase{"over-long line left out", overlong + "\r\nok.tlx\r\n", {"ok.tlx"}},
        ListingCase{"longest name kept",
                    std::string(FtpNameListing::MaxNameBytes, 'y') + "\n",
                    {QString(FtpNameListing::MaxNameBytes, QLatin1Char('y'))}}));

} // namespace
