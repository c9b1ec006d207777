// The verdict on a download that a client may still be uploading, on a clock the test turns.
#include "ftp/UploadCheck.h"

#include "TestName.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Verdict = UploadCheck::Verdict;

namespace {

const QString Name = QStringLiteral("job.tlx");

class UploadCheckTest : public ::testing::Test {
protected:
    void listed(const RemoteFacts& facts) { check.listed({Name}, {{Name, facts}}); }

    std::chrono::steady_clock::time_point now{};
    UploadCheck check{[this] { return now; }};
};

struct FactsCase {
    const char* what;
    RemoteFacts listed;
    RemoteFacts after;
    qint64 bytes;
    bool text;
    Verdict verdict;
};

const RemoteFacts Job{100, QStringLiteral("20261218101500")};

class UploadFactsTest : public UploadCheckTest, public ::testing::WithParamInterface<FactsCase> {};

TEST_P(UploadFactsTest, ServerThatStatesSizesJudgesByWhatItSays)
{
    const FactsCase& c = GetParam();
    listed(c.listed);
    EXPECT_TRUE(check.worthFetching(Name));
    EXPECT_FALSE(check.needsDigest(Name, c.after));
    EXPECT_EQ(check.judge(Name, c.after, c.bytes, c.text, QByteArray()), c.verdict) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UploadFactsTest,
    ::testing::Values(FactsCase{"unchanged and whole", Job, Job, 100, false, Verdict::Whole},
                      FactsCase{
                          "grown during the download", Job, {120, Job.modified}, 100, false, Verdict::InUse},
                      FactsCase{"written to in the same size",
                                Job,
                                {100, QStringLiteral("20261218101501")},
                                100,
                                false,
                                Verdict::InUse},
                      FactsCase{"fewer bytes than the size", Job, Job, 60, false, Verdict::InUse},
                      FactsCase{"more bytes than the size", Job, Job, 140, false, Verdict::InUse},
                      FactsCase{"text with other line ends", Job, Job, 108, true, Verdict::Whole},
                      FactsCase{"text with the stored line ends", Job, Job, 100, true, Verdict::Whole},
                      FactsCase{"text shorter than the size", Job, Job, 60, true, Verdict::InUse},
                      FactsCase{"gone after the download", Job, {}, 100, false, Verdict::InUse},
                      FactsCase{"sized only after the listing", {}, Job, 100, false, Verdict::InUse},
                      FactsCase{"size without a time", {100, {}}, {100, {}}, 100, false, Verdict::Whole}),
    [](const auto& info) { return TestName(info.param.what); });

TEST_F(UploadCheckTest, WaitIsTheRestOfTheSettleTimeSinceTheListing)
{
    listed(Job);
    EXPECT_EQ(check.untilSettled(), UploadCheck::DefaultSettleTime);
    now += 1500ms;
    EXPECT_EQ(check.untilSettled(), UploadCheck::DefaultSettleTime - 1500ms);
    now += 1000ms;
    EXPECT_EQ(check.untilSettled(), 0ms);
}

// A server without sizes: a file counts once two downloads the settle time apart brought the
// same bytes; until then it is not fetched again, and a change starts the wait again.
TEST_F(UploadCheckTest, ServerWithoutSizesComparesTwoDownloads)
{
    const QByteArray part = QByteArrayLiteral("part");
    const QByteArray whole = QByteArrayLiteral("whole");
    listed({});
    ASSERT_TRUE(check.needsDigest(Name, {}));
    EXPECT_EQ(check.judge(Name, {}, 40, false, part), Verdict::Sampled);

    now += 1000ms;
    listed({});
    EXPECT_FALSE(check.worthFetching(Name)) << "within the settle time of the first download";
    now += 1000ms;
    listed({});
    ASSERT_TRUE(check.worthFetching(Name));
    EXPECT_EQ(check.judge(Name, {}, 90, false, whole), Verdict::InUse) << "it grew";
    EXPECT_FALSE(check.worthFetching(Name)) << "the wait starts again";

    now += 2000ms;
    listed({});
    ASSERT_TRUE(check.worthFetching(Name));
    EXPECT_EQ(check.judge(Name, {}, 90, false, QByteArrayLiteral("other")), Verdict::InUse)
        << "the same size with other bytes";
    now += 2000ms;
    listed({});
    EXPECT_EQ(check.judge(Name, {}, 90, false, QByteArrayLiteral("other")), Verdict::Whole);
    EXPECT_TRUE(check.worthFetching(Name)) << "a new file under the name starts afresh";
    EXPECT_EQ(check.judge(Name, {}, 90, false, QByteArrayLiteral("other")), Verdict::Sampled);
}

TEST_F(UploadCheckTest, FileNoLongerListedIsForgotten)
{
    listed({});
    EXPECT_EQ(check.judge(Name, {}, 40, false, QByteArrayLiteral("a")), Verdict::Sampled);
    check.listed({}, {});
    check.listed({Name}, {{Name, {}}});
    EXPECT_TRUE(check.worthFetching(Name));
    EXPECT_EQ(check.judge(Name, {}, 40, false, QByteArrayLiteral("a")), Verdict::Sampled)
        << "compared with nothing from before it went";
}

} // namespace

namespace {

// Facts that an earlier pass saw stand for the settle time need no second look, however the
// passes fall; every change, and a file that left the listing, starts the time again.
TEST_F(UploadCheckTest, FactsSeenTheSameOverPassesSettleTheFile)
{
    listed(Job);
    EXPECT_FALSE(check.settled(Name)) << "first seen just now";
    EXPECT_EQ(check.untilSettled(Name), UploadCheck::DefaultSettleTime);

    now += 1200ms;
    listed(Job);
    EXPECT_FALSE(check.settled(Name));
    EXPECT_EQ(check.untilSettled(Name), UploadCheck::DefaultSettleTime - 1200ms)
        << "counted from the first look";

    now += 900ms;
    listed(Job);
    EXPECT_TRUE(check.settled(Name));
    EXPECT_EQ(check.untilSettled(Name), 0ms);
    EXPECT_EQ(check.judge(Name, check.listedFacts(Name), 100, false, {}), Verdict::Whole);
    EXPECT_EQ(check.judge(Name, check.listedFacts(Name), 99, false, {}), Verdict::InUse)
        << "the byte count is still checked";

    now += 100ms;
    listed({120, Job.modified});
    EXPECT_FALSE(check.settled(Name)) << "grown since";
    now += 2000ms;
    check.listed({}, {});
    check.listed({Name}, {{Name, {120, Job.modified}}});
    EXPECT_FALSE(check.settled(Name)) << "gone from a listing in between";
}

// A look at some names after the listing (the rest of a pass, or a second look) counts for
// those names only, and from its own moment.
TEST_F(UploadCheckTest, LaterLooksCountForTheirNames)
{
    const QString other = QStringLiteral("other.tlx");
    check.listed({Name, other}, {{Name, Job}});
    EXPECT_TRUE(check.observedSinceListing(Name));
    EXPECT_FALSE(check.observedSinceListing(other));

    now += 1000ms;
    check.observed({{other, Job}});
    EXPECT_TRUE(check.observedSinceListing(other));
    now += 1000ms;
    check.observed({{Name, Job}, {other, Job}});
    EXPECT_TRUE(check.settled(Name));
    EXPECT_FALSE(check.settled(other)) << "seen a second only";
    EXPECT_EQ(check.untilSettled(other), 1000ms);

    check.observed({{Name, {}}});
    EXPECT_FALSE(check.settled(Name)) << "no size stated any more";
}

struct CountCase {
    const char* what;
    RemoteFacts listed;
    FtpDownload download;
    bool text;
    bool decided;
};

class DownloadCountTest : public UploadCheckTest, public ::testing::WithParamInterface<CountCase> {};

// A settled file's download is judged by its bytes alone only where they cannot be the start of
// a rewrite: in text, the CR LF pairs a server may have made of bare line ends are taken out.
TEST_P(DownloadCountTest, SettledFileNeedsAnotherLookOnlyWhereItsBytesCannotTell)
{
    const CountCase& c = GetParam();
    listed(c.listed);
    EXPECT_EQ(check.decidedByBytes(Name, c.download, c.text), c.decided) << c.what;
}

// Job is 100 stored bytes: the rewrite rows are 80 or 90 bytes of a new upload in 2- or
// 3-byte lines, each grown by a CR on the way.
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadCountTest,
    ::testing::Values(CountCase{"binary, any count", Job, {100, 40}, false, true},
                      CountCase{"text with every bare line end turned", Job, {125, 25}, true, true},
                      CountCase{"text without line ends", Job, {100, 0}, true, true},
                      CountCase{"text short of the size", Job, {60, 5}, true, true},
                      CountCase{"rewrite stretched to the size", Job, {120, 40}, true, false},
                      CountCase{"rewrite stretched past the size", Job, {135, 45}, true, false},
                      CountCase{"stored with CR LF, sent as it is", Job, {100, 20}, true, false},
                      CountCase{"more than the file held", Job, {130, 10}, true, false},
                      CountCase{"no size stated", {{}, Job.modified}, {120, 40}, true, true}),
    [](const auto& info) { return TestName(info.param.what); });

} // namespace
