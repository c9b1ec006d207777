// Zip archives: extracted into their own folder; entries that would leave it are refused.
#include "PipelineFixture.h"
#include "ZipArchiveWriter.h"

#include "platform/SpoolFiles.h"

#include <QFileInfo>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>

namespace {

// Runs the pipeline over real zip archives and checks what one pass leaves behind. Each test
// writes an archive with writeZip, hands its path to ProcessFile and then compares the result
// code, the files on disk, the processed counter and the log. ArchiveExtracted goes with placed
// entries, GoOn with an archive that was skipped, failed or was refused whole. The broken-archive
// suite reuses the same fixture with cut or foreign bytes, and FileSizeLimit makes a write fail in
// the middle of an extraction.
class ZipTest : public PipelineFixture {
protected:
    // The input folder is "in" below the test folder, so this is where "../outside.txt" would land
    // if the entry were followed.
    QString outsideName() const { return folder.file(QStringLiteral("outside.txt")); }
};

TEST_F(ZipTest, GoodEntriesAreExtractedAndTheArchiveFinishes)
{
    const QString path = input(QStringLiteral("batch.zip"));
    // Four ways to name an entry: a plain file, a folder entry, a file below that folder, and a
    // backslash name whose folder "win" has no entry of its own. The last one must be split at the
    // backslash and its folder created.
    ASSERT_TRUE(writeZip(path, {{"a.tlx", "#status: 0\n"},
                                {"sub/", {}, Entry::Folder},
                                {"sub/b.txt", "bee"},
                                {"win\\c.txt", "sea"}}));
    // Starting at 9 shows that the counter is raised and not set: four entries in one archive make
    // 9 + 1 = 10.
    context.settings.filesProcessed = 9;

    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(path)), ProcessResult::ArchiveExtracted);

    EXPECT_EQ(folder.read(QStringLiteral("in/a.tlx")), QByteArray("#status: 0\n"));
    EXPECT_EQ(folder.read(QStringLiteral("in/sub/b.txt")), QByteArray("bee"));
    EXPECT_EQ(folder.read(QStringLiteral("in/win/c.txt")), QByteArray("sea"));
    EXPECT_FALSE(QFileInfo::exists(path));
    // An extracted archive is deleted outright and leaves no copy in the backup folder.
    EXPECT_FALSE(inBackup(QStringLiteral("batch.zip")));
    EXPECT_EQ(context.settings.filesProcessed, 10);
    EXPECT_EQ(callsStartingWith(QStringLiteral("printFileStat")), 0);
    const QStringList lines = logLines();
    // The poll never lists the sub-folders: each entry placed there is named once.
    ASSERT_EQ(lines.size(), 3);
    // One line stands for the archive and one for each file below a sub-folder, which makes three.
    // The top-level "a.tlx" and the folder entry "sub/" add no line.
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral(": *unzip in ") + folder.file(QStringLiteral("in")) +
                                       QLatin1Char('*')))
        << qPrintable(lines.first());
    EXPECT_TRUE(lines.at(1).endsWith(QStringLiteral(": *zip entry in a sub-folder: \"sub/b.txt\"*")))
        << qPrintable(lines.at(1));
    // The log shows the name with forward slashes, although the archive spells it "win\c.txt".
    EXPECT_TRUE(lines.at(2).endsWith(QStringLiteral(": *zip entry in a sub-folder: \"win/c.txt\"*")))
        << qPrintable(lines.at(2));
}

// An archive whose name is no valid text (a Latin-1 "\xE9") is read, extracted and removed by
// its bytes like any other file, once.
TEST_F(ZipTest, AnArchiveNamedInLatin1IsExtractedAndRemovedOnce)
{
    // writeZip takes a QString, which cannot be relied on to carry a lone \xE9 byte, so the
    // archive is written under a plain name and renamed by its bytes afterwards.
    const QString written = input(QStringLiteral("written.zip"));
    ASSERT_TRUE(writeZip(written, {{"a.tlx", "#status: 0\n"}}));
    // The file name is appended directly, so input() of an empty name has to end with a separator.
    const QByteArray bytes = QFile::encodeName(input(QString())) + "caf\xE9.zip";
    ASSERT_EQ(std::rename(QFile::encodeName(written).constData(), bytes.constData()), 0);

    // fromBytes hands the name over without a detour through QString, which could replace the \xE9
    // and point to a file that does not exist.
    EXPECT_EQ(pipeline().ProcessFile(SpoolPath::fromBytes(bytes)), ProcessResult::ArchiveExtracted);
    EXPECT_EQ(folder.read(QStringLiteral("in/a.tlx")), QByteArray("#status: 0\n"));
    EXPECT_FALSE(platform::exists(bytes));
    EXPECT_FALSE(logText().contains(QStringLiteral("not removed")));
}

TEST_F(ZipTest, EntriesThatWouldLeaveTheFolderAreRefusedAndNamed)
{
    const QString path = input(QStringLiteral("evil.zip"));
    // The absolute target lies inside the test folder, so an entry that got through would show up
    // in the folder listing further down.
    const QByteArray absolute = QFile::encodeName(folder.file(QStringLiteral("absolute.txt")));
    // Six of the eight entries must be refused: three that climb out with "..", two with absolute
    // names and one link. The other two must still be extracted, because a refusal of this kind
    // skips the entry and does not stop the archive.
    ASSERT_TRUE(writeZip(path, {
                                   {"../outside.txt", "dotdot"},
                                   {"sub/../../outside.txt", "deep dotdot"},
                                   {"..\\outside.txt", "backslash dotdot"},
                                   {absolute, "absolute"},
                                   {"C:/Windows/evil.txt", "drive"},
                                   {"link", {}, Entry::Symlink, QFile::encodeName(folder.path())},
                                   {"link/outside.txt", "beside, not through the link"},
                                   {"fine.txt", "fine"},
                               }));

    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(path)), ProcessResult::ArchiveExtracted);

    EXPECT_EQ(folder.read(QStringLiteral("in/fine.txt")), QByteArray("fine"));
    EXPECT_FALSE(QFileInfo::exists(outsideName()));
    EXPECT_FALSE(QFileInfo::exists(QString::fromLocal8Bit(absolute)));
    // With the link refused, "link/" is an ordinary folder inside the input folder.
    EXPECT_FALSE(QFileInfo(folder.file(QStringLiteral("in/link"))).isSymLink());
    EXPECT_EQ(folder.read(QStringLiteral("in/link/outside.txt")), QByteArray("beside, not through the link"));
    // Nothing else appeared in the test's folder or the input folder.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({QStringLiteral("backup"), QStringLiteral("error"), QStringLiteral("in"),
                           QStringLiteral("logs")}));
    // There is no "sub" here: refusing "sub/../../outside.txt" must not leave its first folder
    // part behind. The archive itself is gone as well.
    EXPECT_EQ(QDir(folder.file(QStringLiteral("in")))
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({QStringLiteral("fine.txt"), QStringLiteral("link")}));
    // The archive counts as one processed file, however many of its entries were refused.
    EXPECT_EQ(context.settings.filesProcessed, 1);

    const QString text = logText();
    // The total guards against a refusal too many: 3 leaving the folder + 2 absolute + 1 link = 6.
    // The backslash variant is covered by this count and the next one, as the loop below does not
    // spell it out.
    EXPECT_EQ(text.count(QStringLiteral("*zip entry refused: ")), 6) << qPrintable(text);
    EXPECT_EQ(text.count(QStringLiteral("outside.txt\" (leaves the folder)*")), 3) << qPrintable(text);
    for (const QString& refused :
         {QStringLiteral("\"../outside.txt\" (leaves the folder)"),
          QStringLiteral("\"sub/../../outside.txt\" (leaves the folder)"),
          QStringLiteral("\"C:/Windows/evil.txt\" (absolute name)"), QStringLiteral("\"link\" (link)"),
          QLatin1Char('"') + QString::fromLocal8Bit(absolute) + QStringLiteral("\" (absolute name)")})
        EXPECT_TRUE(text.contains(QStringLiteral("*zip entry refused: ") + refused + QStringLiteral("*\r\n")))
            << qPrintable(refused);
}

TEST_F(ZipTest, AnEntryNamedLikeAFileThatIsThereSendsTheWholeArchiveToTheErrorFolder)
{
    writeInput(QStringLiteral("a.tlx"), "waiting job");
    QDir().mkpath(input(QStringLiteral("sub")));
    const QString path = input(QStringLiteral("again.zip"));
    // Two entries clash: "a.tlx" with the waiting job and "again.zip" with the archive that is
    // being read. The folder "sub" is there too, but a folder entry meeting a folder is no clash.
    ASSERT_TRUE(writeZip(path, {{"a.tlx", "from the archive"},
                                {"b.tlx", "new"},
                                {"again.zip", "the archive itself"},
                                {"sub/", {}, Entry::Folder},
                                {"sub/c.tlx", "into a folder that is there"}}));
    // The bytes are kept before the pass, since the archive leaves the input folder and its copy
    // in the error folder is compared with them.
    const QByteArray archive = folder.read(QStringLiteral("in/again.zip"));

    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(path)), ProcessResult::GoOn);

    // Nothing of it was placed: its "a.tlx" would otherwise be lost, or the waiting job.
    EXPECT_EQ(folder.read(QStringLiteral("in/a.tlx")), QByteArray("waiting job"));
    // Neither "b.tlx" nor "sub/c.tlx" clashes with anything, yet both stay out: one clash holds
    // back the whole archive.
    EXPECT_FALSE(folder.exists(QStringLiteral("in/b.tlx")));
    EXPECT_FALSE(folder.exists(QStringLiteral("in/sub/c.tlx")));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(folder.read(QStringLiteral("error/again.zip")), archive);
    // An archive moved to the error folder is done with and counts, unlike a broken one that stays
    // in the input folder.
    EXPECT_EQ(context.settings.filesProcessed, 1);
    const QString text = logText();
    EXPECT_TRUE(text.contains(QStringLiteral("*zip entry refused: \"a.tlx\" (already exists)*")));
    EXPECT_TRUE(text.contains(QStringLiteral("*zip entry refused: \"again.zip\" (already exists)*")));
    EXPECT_EQ(text.count(QStringLiteral("*zip entry refused: ")), 2) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("*unzip failed: cannot be extracted whole*")))
        << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("*archive moved to ") + folder.file(QStringLiteral("error/")) +
                              QLatin1Char('*')))
        << qPrintable(text);
}

struct BrokenCase {
    const char* title;
    int keepPercent; // share of a good archive kept; -1: not an archive at all
};

// Takes the pipeline set-up from ZipTest and adds the parameter; its tests form a suite of their
// own.
class BrokenZipTest : public ZipTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenZipTest, StaysUncountedAndNothingIsExtracted)
{
    // The good archive is built outside the input folder, so that the listing below can expect
    // "broken.zip" alone.
    const QString good = folder.file(QStringLiteral("good.zip"));
    // Noise hardly compresses, so the archive is a little over 10000 bytes long and the
    // percentages cut at useful places. Keeping 97 percent drops some 300 bytes at the end, where
    // a zip has its central directory; 1 percent keeps about a hundred bytes.
    ASSERT_TRUE(writeZip(good, {{"one.txt", noise(5000)}, {"two.txt", noise(5000)}}));
    QFile source(good);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    const int keep = GetParam().keepPercent;
    // Multiplying before dividing matters in integer arithmetic: keep / 100 on its own would be 0
    // for each of the cut cases.
    const QByteArray broken =
        keep < 0 ? QByteArray("this is no archive at all\n") : bytes.left(bytes.size() * keep / 100);
    const QString path = writeInput(QStringLiteral("broken.zip"), broken);

    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(path)), ProcessResult::GoOn);

    // An archive that cannot be read stays where it is and is not counted, so that a later pass
    // can take it once its content has changed.
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(context.settings.filesProcessed, 0);
    EXPECT_EQ(QDir(folder.file(QStringLiteral("in"))).entryList(QDir::Files),
              QStringList({QStringLiteral("broken.zip")}));
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.at(1).contains(QStringLiteral(": *unzip failed: "))) << qPrintable(lines.at(1));
}

// The tests are named by index because the titles contain spaces, which GoogleTest does not accept
// in a test name.
INSTANTIATE_TEST_SUITE_P(Archives, BrokenZipTest,
                         ::testing::Values(BrokenCase{"not a zip", -1}, BrokenCase{"cut in the middle", 50},
                                           BrokenCase{"central directory cut", 97},
                                           BrokenCase{"only the start", 1}),
                         [](const auto& info) { return std::to_string(info.index); });

TEST_F(ZipTest, DamagedDataLeavesTheFolderUntouched)
{
    const QString path = input(QStringLiteral("damaged.zip"));
    ASSERT_TRUE(
        writeZip(path, {{"first.txt", QByteArray(3000, 'a')}, {"second.txt", QByteArray(3000, 'b')}}));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // Flip bytes inside the second entry's data so that its checksum fails.
    const qsizetype at = bytes.indexOf("second.txt") + 200;
    // indexOf gives -1 for a name that is not found, which would make the offset 199. The check
    // stops the test there, before it changes bytes at a meaningless place.
    ASSERT_GT(at, 200);
    for (qsizetype i = at; i < at + 8 && i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    // readAll left the position at the end, so without the seek the bytes would be appended. The
    // length is unchanged and the file is overwritten in place.
    file.seek(0);
    file.write(bytes);
    file.close();

    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(path)), ProcessResult::GoOn);

    EXPECT_TRUE(QFileInfo::exists(path));
    // Not even the first entry may appear, although the changed bytes lie behind its name and
    // data: a failure anywhere keeps all entries out.
    EXPECT_FALSE(folder.exists(QStringLiteral("in/first.txt")));
    EXPECT_FALSE(folder.exists(QStringLiteral("in/second.txt")));
    EXPECT_EQ(context.settings.filesProcessed, 0);
}

// Lowers the size up to which this process may write a file, for one test: a write beyond it
// fails as it would on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // A write beyond the limit raises SIGXFSZ, which by default ends the process. With the
        // signal ignored the write returns an error instead, and the extractor gets to handle it.
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        m_ok = ::getrlimit(RLIMIT_FSIZE, &m_saved) == 0;
        rlimit lowered = m_saved;
        // Only the soft limit is lowered. The hard limit stays as it was, so the destructor can
        // raise the soft one again without special rights.
        lowered.rlim_cur = bytes;
        m_ok = m_ok && ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    // The limit is restored before the signal handler; the other way round, a write in between
    // could still hit the low limit and end the process.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_signal);
    }
    // A copy would restore the limit and the handler a second time, possibly while another object
    // still relies on the lowered values.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    // True only if the limit was both read and lowered. A test has to check it, or it would run
    // without any limit and prove nothing.
    bool ok() const { return m_ok; }

private:
    rlimit m_saved{};
    void (*m_signal)(int) = nullptr;
    bool m_ok = false;
};

TEST_F(ZipTest, AnEntryThatCannotBeWrittenKeepsTheArchiveAndLeavesNoEntry)
{
    const QString path = input(QStringLiteral("full.zip"));
    // The middle entry is the one that fails: 300000 bytes against a limit of 100000, while
    // "a.txt" and "c.txt" fit easily. The archive is itself larger than the limit, so it has to be
    // written before the limit is set.
    ASSERT_TRUE(writeZip(path, {{"a.txt", "first"}, {"big.txt", noise(300000)}, {"c.txt", "last"}}));

    // Declared outside the block so that the limit is lifted before the checks run.
    ProcessResult result = ProcessResult::GoOn;
    {
        FileSizeLimit limit(100000);
        ASSERT_TRUE(limit.ok());
        result = pipeline().ProcessFile(SpoolPath(path));
    }

    EXPECT_EQ(result, ProcessResult::GoOn);
    EXPECT_TRUE(QFileInfo::exists(path));
    // The small "a.txt" comes first and could be written, yet it must not remain in the folder
    // after "big.txt" fails.
    EXPECT_EQ(QDir(folder.file(QStringLiteral("in"))).entryList(QDir::Files),
              QStringList({QStringLiteral("full.zip")}));
    EXPECT_EQ(context.settings.filesProcessed, 0);
    const QStringList lines = logLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().contains(QStringLiteral(": *unzip failed: "))) << qPrintable(lines.join('\n'));
    EXPECT_TRUE(lines.last().contains(QStringLiteral("big.txt"))) << qPrintable(lines.last());
}

TEST_F(ZipTest, ArchiveStillBeingWrittenIsSkipped)
{
    const QString path = input(QStringLiteral("growing.zip"));
    ASSERT_TRUE(writeZip(path, {{"a.txt", "a"}}));
    // The writer has to be ready before the pass starts and stay alive until it ends, or the
    // archive would no longer be in use.
    WriterProcess writer(path);
    ASSERT_TRUE(writer.ready());

    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(path)), ProcessResult::GoOn);

    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(folder.exists(QStringLiteral("in/a.txt")));
    EXPECT_EQ(context.settings.filesProcessed, 0);
    const QStringList lines = logLines();
    // The skip is the only line: the archive is passed over before any unzip line is logged.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(QRegularExpression(lineStart(1, QStringLiteral("growing.zip")) +
                                   QStringLiteral("\\*file in use\\* \\*skip\\*$"))
                    .match(lines.first())
                    .hasMatch())
        << qPrintable(lines.first());
}

TEST_F(ZipTest, ArchivesAreExtractedEvenWhenAProgramTakesTheOtherFiles)
{
    // This command succeeds without doing anything, so an archive handed to it would leave no
    // "inner.txt" behind.
    context.settings.execCommand = QStringLiteral("/bin/true");
    const QString path = input(QStringLiteral("x.zip"));
    ASSERT_TRUE(writeZip(path, {{"inner.txt", "in"}}));
    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(path)), ProcessResult::ArchiveExtracted);
    EXPECT_EQ(folder.read(QStringLiteral("in/inner.txt")), QByteArray("in"));
    EXPECT_FALSE(logText().contains(QStringLiteral("run /bin/true")));
}

} // namespace
