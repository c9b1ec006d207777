// The upload check's memory as a restart hands it to the new copy: what a good one brings back,
// why every damaged, foreign or absurd one is refused whole, and how the new copy's check uses
// what it is handed.
#include "ftp/UploadMemory.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Remembered = UploadCheck::Remembered;
using TimePoint = UploadMemory::TimePoint;

namespace {

// The damage rows below search the written memory for these very values, with the slashes of the
// folder as %2F, so a change here needs the same change there.
const UploadMemory::Input Input{QStringLiteral("192.0.2.7"), 2121, QStringLiteral("spool"),
                                QStringLiteral("/in/jobs")};
// Machines run for days: times far from the clock's start, past what a double holds exactly.
const TimePoint WrittenAt = TimePoint(std::chrono::nanoseconds(9'007'199'254'740'993LL));
// The reader's clock, 700 ms after the writing. The count in WrittenAt is 2^53 + 1, the first
// whole number that a double cannot hold: a detour through one would move the time by a nanosecond
// and fail the exact comparisons.
const TimePoint Now = WrittenAt + 700ms;

Remembered file(const QString& name, qint64 size, TimePoint since, TimePoint seenAt)
{
    // The modified fact has a fraction of a second, which has to come back as the same text.
    return Remembered{name, RemoteFacts{size, QStringLiteral("20261218101500.123")}, since, seenAt};
}

// Each file keeps to since <= seenAt <= WrittenAt, and the equal cases are among them. The names
// hold characters that the format itself uses (blank, percent, equals sign) and some outside
// ASCII; the sizes run from 0 to one beyond 32 bits. The first name must stay a.tlx, because the
// row with a name twice repeats it in the second line.
QList<Remembered> someFiles()
{
    return {file(QStringLiteral("a.tlx"), 2048, WrittenAt - 5s, WrittenAt - 2s),
            file(QStringLiteral("name with blanks, 100% & \u00e9t\u00e9.tlx"), 0, WrittenAt - 3s, WrittenAt),
            file(QStringLiteral("=x=.tlx"), 9'000'000'000'000LL, WrittenAt - 1ms, WrittenAt - 1ms)};
}

std::optional<QList<Remembered>> readBack(const QByteArray& bytes, QString* problem = nullptr)
{
    QString ignored;
    return UploadMemory::read(bytes, Input, Now, problem ? problem : &ignored);
}

// A failed size check returns from this helper only, which keeps the loop from indexing past the
// shorter list; the calling test goes on.
void expectSame(const QList<Remembered>& read, const QList<Remembered>& written)
{
    ASSERT_EQ(read.size(), written.size());
    for (qsizetype i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].name, written[i].name);
        EXPECT_EQ(read[i].facts, written[i].facts) << read[i].name.toStdString();
        EXPECT_EQ(read[i].since, written[i].since) << read[i].name.toStdString();
        EXPECT_EQ(read[i].seenAt, written[i].seenAt) << read[i].name.toStdString();
    }
}

TEST(UploadMemoryTest, WhatIsWrittenIsReadBackExactly)
{
    const QList<Remembered> files = someFiles();
    QString problem;
    const auto read = readBack(UploadMemory::write(Input, files, WrittenAt), &problem);
    ASSERT_TRUE(read) << problem.toStdString();
    EXPECT_TRUE(problem.isEmpty());
    expectSame(*read, files);

    // No files is a good memory too: the result holds an empty list, which is not the same as the
    // empty optional of a refusal.
    const auto none = readBack(UploadMemory::write(Input, {}, WrittenAt));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isEmpty());
}

// The writer stays within the bounds that the reader holds it to, keeping the files that
// come first.
TEST(UploadMemoryTest, TheWriterKeepsToTheBoundsWithTheFirstFiles)
{
    QList<Remembered> many;
    // The size is the running number, so a file that is dropped or out of order shows in the facts
    // as well as in the name.
    for (qsizetype i = 0; i < UploadMemory::MaxFiles + 10; ++i)
        many << file(QStringLiteral("j%1.tlx").arg(i, 6, 10, QLatin1Char('0')), i, WrittenAt - 3s, WrittenAt);
    auto read = readBack(UploadMemory::write(Input, many, WrittenAt));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), UploadMemory::MaxFiles);
    expectSame(*read, many.mid(0, UploadMemory::MaxFiles));

    // Long names (as long as a file name here may be) reach the byte bound before the count
    // bound.
    QList<Remembered> long_;
    for (int i = 0; i < UploadMemory::MaxFiles - 1000; ++i)
        long_ << file(QString(120, QChar(0x00e9)) + QString::number(i), i, WrittenAt - 3s, WrittenAt);
    const QByteArray bytes = UploadMemory::write(Input, long_, WrittenAt);
    EXPECT_LE(bytes.size(), UploadMemory::MaxBytes);
    read = readBack(bytes);
    ASSERT_TRUE(read);
    // The lower limit catches a writer that gives up nearly everything when the bytes run out; the
    // next one proves that the byte bound did cut the list.
    EXPECT_GT(read->size(), 100);
    EXPECT_LT(read->size(), long_.size());
    expectSame(*read, long_.mid(0, read->size()));
}

struct DamageCase {
    // Used unchanged as the test's name, so it may hold only letters and digits.
    const char* name;
    std::function<QByteArray(QByteArray)> damage; // applied to a good memory of someFiles()
};

class UploadMemoryDamageTest : public ::testing::TestWithParam<DamageCase> {};

// Anything wrong and the memory is refused whole, with a reason for the trace.
TEST_P(UploadMemoryDamageTest, IsRefusedWhole)
{
    const QByteArray good = UploadMemory::write(Input, someFiles(), WrittenAt);
    // The undamaged memory has to be readable first, or a refusal below would prove nothing about
    // the damage.
    ASSERT_TRUE(readBack(good));
    const QByteArray bad = GetParam().damage(good);
    // A replacement whose search text is not found gives the memory back unchanged; this stops the
    // row there and shows that the damage was never done.
    ASSERT_NE(bad, good);
    QString problem;
    EXPECT_FALSE(readBack(bad, &problem)) << GetParam().name;
    EXPECT_FALSE(problem.isEmpty()) << GetParam().name;
}

// The good memory with its file line `index` (0 for the first) replaced.
QByteArray withFileLine(const QByteArray& good, int index, const QByteArray& line)
{
    QByteArrayList lines = good.split('\n');
    lines[3 + index] = line;
    return lines.join('\n');
}

// Has to give the same digits as the writer, since rows look for "written " followed by this
// number.
QByteArray nanos(TimePoint at)
{
    return QByteArray::number(
        std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count());
}

// Size, time fact and name go in as raw bytes, already escaped where needed, so that a row can
// write what the real writer would not. There is no line break at the end: withFileLine puts the
// line between existing ones.
QByteArray fileLine(TimePoint since, TimePoint seenAt, const QByteArray& size, const QByteArray& modified,
                    const QByteArray& name)
{
    return "file " + nanos(since) + ' ' + nanos(seenAt) + ' ' + size + " =" + modified + " =" + name;
}

QByteArray replaced(QByteArray bytes, const QByteArray& from, const QByteArray& to)
{
    return bytes.replace(from, to);
}

// Each row aims at one fault and leaves the rest well formed, so that no other check refuses the
// memory in its place. Hence a replaced file line leaves the count of 3 in the end line true. The
// port 67657 is 65536 + 2121: a reader that cut it to 16 bits would find the right port again.
INSTANTIATE_TEST_SUITE_P(
    Rows, UploadMemoryDamageTest,
    ::testing::Values(
        DamageCase{"Empty", [](QByteArray) { return QByteArray(); }},
        DamageCase{"Garbage", [](QByteArray) { return QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0\n", 11); }},
        DamageCase{"OtherHeader", [](QByteArray b) { return replaced(b, "memory 1", "memory 2"); }},
        DamageCase{"CutInTheLastFileLine", [](QByteArray b) { return b.left(b.lastIndexOf("\nend") - 3); }},
        DamageCase{"CutBeforeTheEndLine", [](QByteArray b) { return b.left(b.lastIndexOf("end")); }},
        DamageCase{"CutInTheEndLine", [](QByteArray b) { return b.left(b.size() - 1); }},
        DamageCase{"CutAfterTheHeader", [](QByteArray b) { return b.left(b.indexOf('\n') + 1); }},
        DamageCase{"AFileLineLost",
                   [](QByteArray b) {
                       QByteArrayList lines = b.split('\n');
                       lines.removeAt(4);
                       return lines.join('\n');
                   }},
        DamageCase{"MoreThanTheByteBound",
                   [](QByteArray b) { return b + QByteArray(UploadMemory::MaxBytes, '\n'); }},
        DamageCase{"MoreFilesThanTheCountBound",
                   [](QByteArray b) {
                       // The three good files stay and MaxFiles + 1 are added, so the end line has
                       // to say MaxFiles + 4. With that number true, the count bound is what is
                       // left to refuse it.
                       QByteArray lines = b.left(b.lastIndexOf("end"));
                       for (qsizetype i = 0; i <= UploadMemory::MaxFiles; ++i)
                           lines += fileLine(WrittenAt - 3s, WrittenAt, QByteArray::number(i), "t",
                                             "x" + QByteArray::number(i)) +
                                    '\n';
                       return lines + "end " + QByteArray::number(UploadMemory::MaxFiles + 4) + '\n';
                   }},
        DamageCase{"WrittenInTheFuture",
                   [](QByteArray b) { return replaced(b, "written " + nanos(WrittenAt), "written " + nanos(Now + 1ns)); }},
        DamageCase{"SeenAfterItWasWritten",
                   [](QByteArray b) {
                       // One nanosecond after the writing is still long before the reader's Now,
                       // so a comparison with the reader's clock alone would let it pass.
                       return withFileLine(b, 0, fileLine(WrittenAt - 1s, WrittenAt + 1ns, "5", "t", "a.tlx"));
                   }},
        DamageCase{"SeenBeforeItWasFirstSeen",
                   [](QByteArray b) {
                       return withFileLine(b, 0, fileLine(WrittenAt - 1s, WrittenAt - 2s, "5", "t", "a.tlx"));
                   }},
        DamageCase{"ANegativeSize",
                   [](QByteArray b) { return withFileLine(b, 0, fileLine(WrittenAt - 3s, WrittenAt, "-5", "t", "a.tlx")); }},
        DamageCase{"ANegativeTime",
                   [](QByteArray b) { return replaced(b, "written " + nanos(WrittenAt), "written -1"); }},
        DamageCase{"ASizeBeyondAnyFile",
                   [](QByteArray b) {
                       // Twenty nines are beyond the largest qint64, about 9.2 * 10^18, so the
                       // conversion itself has to report the failure.
                       return withFileLine(b, 0,
                                           fileLine(WrittenAt - 3s, WrittenAt, "99999999999999999999", "t", "a.tlx"));
                   }},
        DamageCase{"ASizeThatIsNoNumber",
                   [](QByteArray b) { return withFileLine(b, 0, fileLine(WrittenAt - 3s, WrittenAt, "0x10", "t", "a.tlx")); }},
        DamageCase{"AFieldMore",
                   [](QByteArray b) {
                       // The line is complete up to its name; a reader that stopped there would
                       // miss the rest.
                       return withFileLine(b, 0, fileLine(WrittenAt - 3s, WrittenAt, "5", "t", "a.tlx") + " =extra");
                   }},
        DamageCase{"ANameWithAFolder",
                   [](QByteArray b) { return withFileLine(b, 0, fileLine(WrittenAt - 3s, WrittenAt, "5", "t", "..%2Fa.tlx")); }},
        DamageCase{"TheNameOfTheFolderAbove",
                   [](QByteArray b) { return withFileLine(b, 0, fileLine(WrittenAt - 3s, WrittenAt, "5", "t", "..")); }},
        DamageCase{"AnEmptyName",
                   [](QByteArray b) { return withFileLine(b, 0, fileLine(WrittenAt - 3s, WrittenAt, "5", "t", "")); }},
        DamageCase{"ANameWithALineBreak",
                   [](QByteArray b) {
                       // Unescaped, the name holds CR LF, which ends a command in FTP: sent in a
                       // command, it would become two lines.
                       return withFileLine(b, 0, fileLine(WrittenAt - 3s, WrittenAt, "5", "t", "a%0D%0ADELE%20b"));
                   }},
        DamageCase{"ANameTwice",
                   [](QByteArray b) { return withFileLine(b, 1, fileLine(WrittenAt - 3s, WrittenAt, "5", "t", "a.tlx")); }},
        DamageCase{"ANameThatIsNotUtf8",
                   [](QByteArray b) { return withFileLine(b, 0, fileLine(WrittenAt - 3s, WrittenAt, "5", "t", "a%FF.tlx")); }},
        DamageCase{"ABrokenEscape",
                   [](QByteArray b) { return withFileLine(b, 0, fileLine(WrittenAt - 3s, WrittenAt, "5", "t", "a%G0")); }},
        DamageCase{"AnEscapeCutShort",
                   [](QByteArray b) { return withFileLine(b, 0, fileLine(WrittenAt - 3s, WrittenAt, "5", "t", "a%4")); }},
        DamageCase{"ARawCharacter",
                   [](QByteArray b) { return withFileLine(b, 0, fileLine(WrittenAt - 3s, WrittenAt, "5", "t", "a/b")); }},
        DamageCase{"ATimeFactWithAControlCharacter",
                   [](QByteArray b) { return withFileLine(b, 0, fileLine(WrittenAt - 3s, WrittenAt, "5", "2026%00", "a.tlx")); }},
        DamageCase{"AnOverlongTimeFact",
                   [](QByteArray b) {
                       // Digits are fine in a time fact, so the length of 65 is all that is wrong.
                       return withFileLine(b, 0, fileLine(WrittenAt - 3s, WrittenAt, "5", QByteArray(65, '1'), "a.tlx"));
                   }},
        DamageCase{"AnotherServer",
                   [](QByteArray b) { return replaced(b, "input =192.0.2.7 ", "input =192.0.2.8 "); }},
        DamageCase{"AnotherPort", [](QByteArray b) { return replaced(b, " 2121 ", " 21 "); }},
        DamageCase{"APortBeyondAny", [](QByteArray b) { return replaced(b, " 2121 ", " 67657 "); }},
        DamageCase{"AnotherUser", [](QByteArray b) { return replaced(b, " =spool ", " =spooler "); }},
        DamageCase{"AnotherFolder", [](QByteArray b) { return replaced(b, "=%2Fin%2Fjobs\n", "=%2Fin\n"); }},
        DamageCase{"NoInputLine",
                   [](QByteArray b) {
                       QByteArrayList lines = b.split('\n');
                       // The written time moves up into the place of the input line.
                       lines.removeAt(1);
                       return lines.join('\n');
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// A memory written for another input is refused even where only the reader's input differs.
TEST(UploadMemoryTest, AppliesOnlyToTheSameServerUserAndFolder)
{
    const QByteArray bytes = UploadMemory::write(Input, someFiles(), WrittenAt);
    // Four copies of the right input, each changed in one field below, so that a field the reader
    // forgot to compare shows by its name.
    UploadMemory::Input host = Input, port = Input, user = Input, folder = Input;
    // The near misses are chosen on purpose: this host begins with the right one, the user differs
    // only in case and the folder only by a slash at its end. A comparison by prefix, without case
    // or on tidied paths would accept them.
    host.host = QStringLiteral("192.0.2.70");
    port.port = 21;
    user.user = QStringLiteral("Spool");
    folder.folder = QStringLiteral("/in/jobs/");
    for (const auto& [what, other] : {std::pair{"host", host}, std::pair{"port", port},
                                      std::pair{"user", user}, std::pair{"folder", folder}}) {
        // Fresh for each input, so that a reason left by the one before cannot pass for this
        // one's.
        QString problem;
        EXPECT_FALSE(UploadMemory::read(bytes, other, Now, &problem)) << what;
        EXPECT_FALSE(problem.isEmpty()) << what;
    }
    QString problem;
    EXPECT_FALSE(UploadMemory::read(bytes, Input, WrittenAt - 1ns, &problem))
        << "the reader's clock is behind";
}

// The new copy's check with what it was handed: a hint only for a file that its own listing
// names again with the same facts.
class RecalledUploadCheckTest : public ::testing::Test {
protected:
    static RemoteFacts facts(qint64 size) { return RemoteFacts{size, QStringLiteral("20261218101500")}; }

    TimePoint now = WrittenAt + 600ms; // the new copy's first listing
    // The check reads the time through the fixture, so a test moves its clock by changing now.
    UploadCheck check{[this] { return now; }};
};

TEST_F(RecalledUploadCheckTest, AFileSeenSettledBeforeNeedsNoWaitWhenItsFactsAreTheSame)
{
    // At the first listing a.tlx has stood for 3.6 s, past the settle time of 2 s, and b.tlx for
    // 1.6 s. The recall has to come before the listing that confirms it.
    check.recall({Remembered{QStringLiteral("a.tlx"), facts(100), WrittenAt - 3s, WrittenAt - 1s},
                  Remembered{QStringLiteral("b.tlx"), facts(100), WrittenAt - 1s, WrittenAt - 1s}});
    check.listed({QStringLiteral("a.tlx"), QStringLiteral("b.tlx")},
                 {{QStringLiteral("a.tlx"), facts(100)}, {QStringLiteral("b.tlx"), facts(100)}});
    EXPECT_TRUE(check.settled(QStringLiteral("a.tlx")));
    EXPECT_EQ(check.untilSettled(QStringLiteral("a.tlx")), 0ms);
    // First seen 1.6 s ago: only the rest of the settle time is left.
    EXPECT_FALSE(check.settled(QStringLiteral("b.tlx")));
    EXPECT_EQ(check.untilSettled(QStringLiteral("b.tlx")), 400ms);
    EXPECT_EQ(check.judge(QStringLiteral("a.tlx"), facts(100), 100, false, {}), UploadCheck::Verdict::Whole);
}

TEST_F(RecalledUploadCheckTest, AFileWhoseFactsDifferIsNewToTheNewCopy)
{
    // A smaller size, a later time and no facts at all. The loop variable is not called now,
    // because that would hide the member that the lambda reads.
    for (const RemoteFacts& now_ :
         {facts(60), RemoteFacts{100, QStringLiteral("20261218101501")}, RemoteFacts{}}) {
        UploadCheck fresh{[this] { return now; }};
        // Old enough to count as settled at once if the check kept it in spite of the other facts.
        fresh.recall({Remembered{QStringLiteral("a.tlx"), facts(100), WrittenAt - 9s, WrittenAt - 1s}});
        fresh.listed({QStringLiteral("a.tlx")}, {{QStringLiteral("a.tlx"), now_}});
        EXPECT_FALSE(fresh.settled(QStringLiteral("a.tlx")));
        EXPECT_EQ(fresh.untilSettled(QStringLiteral("a.tlx")), 2000ms) << "the whole settle time from now";
    }
}

TEST_F(RecalledUploadCheckTest, AFileNotListedAgainIsForgotten)
{
    check.recall({Remembered{QStringLiteral("gone.tlx"), facts(100), WrittenAt - 9s, WrittenAt - 1s}});
    // The first listing after the recall decides: what it does not name is dropped, not kept for a
    // later one.
    check.listed({QStringLiteral("other.tlx")}, {{QStringLiteral("other.tlx"), facts(5)}});
    // Uploaded again under the old name with the old facts: new, not settled.
    now += 100ms;
    // Counted from the recalled time the file would be 9.7 s old and settled; the whole 2 s show
    // that nothing of it was kept.
    check.listed({QStringLiteral("gone.tlx")}, {{QStringLiteral("gone.tlx"), facts(100)}});
    EXPECT_FALSE(check.settled(QStringLiteral("gone.tlx")));
    EXPECT_EQ(check.untilSettled(QStringLiteral("gone.tlx")), 2000ms);
}

TEST_F(RecalledUploadCheckTest, WhatItKnowsGoesBackInTheOrderAsked)
{
    check.listed({QStringLiteral("a.tlx"), QStringLiteral("b.tlx"), QStringLiteral("c.tlx")},
                 {{QStringLiteral("a.tlx"), facts(1)},
                  {QStringLiteral("b.tlx"), facts(2)},
                  {QStringLiteral("c.tlx"), RemoteFacts{}}});
    // The order asked for matters because the writer keeps the first files when a bound is
    // reached. Of b, c, a, b only b and a come back: c has no size, and the second b is a repeat.
    const QList<Remembered> known = check.remembered(
        {QStringLiteral("b.tlx"), QStringLiteral("c.tlx"), QStringLiteral("a.tlx"), QStringLiteral("b.tlx")});
    ASSERT_EQ(known.size(), 2) << "a file without a size has nothing to hand on; each name once";
    EXPECT_EQ(known[0].name, QStringLiteral("b.tlx"));
    EXPECT_EQ(known[0].facts, facts(2));
    // The listing above was the first look at the file, so its time starts there.
    EXPECT_EQ(known[0].since, now);
    EXPECT_EQ(known[1].name, QStringLiteral("a.tlx"));
}

} // namespace
