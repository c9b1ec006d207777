// Archives that cannot be extracted whole: nothing of them is placed, the archive goes to the
// error folder (or stays, held until it changes), and the log names the entries.
#include "PipelineFixture.h"
#include "ZipArchiveWriter.h"

#include <QDirIterator>
#include <QFileInfo>
#include <cstdio>
#include <functional>

namespace {

// Every name below the folder with its content, links as their target: what a run changed.
QMap<QString, QByteArray> tree(const QString& root)
{
    // The map sorts by name, so two snapshots compare equal whatever order the iterator delivers
    // the files in.
    QMap<QString, QByteArray> names;
    // Hidden and system entries are included so that leftovers such as dot files or dangling links
    // show up as well. Links are not followed, which keeps the content of a linked folder out of
    // the snapshot.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // Cutting off the root gives names such as "sub/c.tlx". The root has to end with a
        // separator, or each name would begin with one.
        const QString name = info.filePath().mid(root.size());
        QFile file(info.filePath());
        // Links are asked about first because isDir() follows them: a link to a folder would
        // otherwise be recorded as a plain folder. A file that cannot be opened is left out of the
        // map.
        if (info.isSymLink())
            names.insert(name, "-> " + QFile::encodeName(info.symLinkTarget()));
        else if (info.isDir())
            names.insert(name, "folder");
        else if (file.open(QIODevice::ReadOnly))
            names.insert(name, file.readAll());
    }
    return names;
}

// One way in which an archive cannot be placed whole: what stands in the input folder, what the
// archive holds, and the refusal that the log must show.
struct NotWholeCase {
    const char* title;
    // Left empty where the entries clash among themselves and need nothing in the folder.
    std::function<void(const TestFolder&)> before; // what stands in the input folder already
    std::vector<Entry> entries;
    // Spelled as the log spells it, with forward slashes, even if the clashing entry uses a
    // backslash.
    const char* entry; // the entry named in the log
    // The text the log gives in brackets after the name; it is matched exactly, up to the end of
    // the line.
    const char* reason;
};

class ZipNotWholeTest : public PipelineFixture, public ::testing::WithParamInterface<NotWholeCase> {};

TEST_P(ZipNotWholeTest, NothingIsPlacedAndTheArchiveGoesToTheErrorFolder)
{
    const NotWholeCase& c = GetParam();
    // Calling an empty std::function throws, so the cases without a preparation step have to be
    // passed over here.
    if (c.before)
        c.before(folder);
    const QString path = input(QStringLiteral("pack.zip"));
    ASSERT_TRUE(writeZip(path, c.entries));
    const QByteArray archive = folder.read(QStringLiteral("in/pack.zip"));
    // The snapshot is taken after the preparation and before the pass. With the archive struck
    // from it, it states the whole expectation: "pack.zip" disappears and nothing else is added,
    // changed or removed.
    QMap<QString, QByteArray> expected = tree(input(QString()));
    expected.remove(QStringLiteral("pack.zip"));

    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(path)), ProcessResult::GoOn);

    EXPECT_EQ(tree(input(QString())), expected);
    EXPECT_EQ(folder.read(QStringLiteral("error/pack.zip")), archive);
    // Moving the archive to the error folder settles it, so it counts as processed although GoOn
    // is returned.
    EXPECT_EQ(context.settings.filesProcessed, 1);
    const QString text = logText();
    EXPECT_TRUE(text.contains(QStringLiteral("*zip entry refused: \"") + QString::fromUtf8(c.entry) +
                              QStringLiteral("\" (") + QString::fromUtf8(c.reason) +
                              QStringLiteral(")*\r\n")))
        << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("*unzip failed: cannot be extracted whole*")))
        << qPrintable(text);
    EXPECT_EQ(callsStartingWith(QStringLiteral("printFileStat")), 0);
}

// The first five cases put a harmless "b.tlx" ahead of the clash, so placing entries one by one
// would leave it behind and fail the comparison. In SameSizeOtherBytes both contents are 16 bytes
// long and differ only in case, which a check of sizes alone would miss. The link case points
// "out" to the logs folder and gets the same reason as a plain file. Titles become test names
// here, so they must be unique and consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Archives, ZipNotWholeTest,
    ::testing::Values(NotWholeCase{"NameOfAWaitingJob",
                                   [](const TestFolder& f) { f.write("in/a.tlx", "waiting"); },
                                   {{"b.tlx", "first"}, {"a.tlx", "from the archive"}},
                                   "a.tlx",
                                   "already exists"},
                      NotWholeCase{"SameSizeOtherBytes",
                                   [](const TestFolder& f) { f.write("in/a.tlx", "from the ARCHIVE"); },
                                   {{"b.tlx", "first"}, {"a.tlx", "from the archive"}},
                                   "a.tlx",
                                   "already exists"},
                      NotWholeCase{"FolderPartIsAFile",
                                   [](const TestFolder& f) { f.write("in/sub", "a file"); },
                                   {{"b.tlx", "first"}, {"sub/c.tlx", "below a file"}},
                                   "sub/c.tlx",
                                   "a folder part is a file"},
                      NotWholeCase{"FolderPartIsALink",
                                   [](const TestFolder& f) { QFile::link(f.file("logs"), f.file("in/out")); },
                                   {{"b.tlx", "first"}, {"out/c.tlx", "through a link"}},
                                   "out/c.tlx",
                                   "a folder part is a file"},
                      NotWholeCase{"AFolderNamedLikeAFileThatIsThere",
                                   [](const TestFolder& f) { f.write("in/d", "a file"); },
                                   {{"b.tlx", "first"}, {"d/", {}, Entry::Folder}},
                                   "d/",
                                   "already exists"},
                      NotWholeCase{"TwoEntriesWithOneName",
                                   {},
                                   {{"a.tlx", "one"}, {"b.tlx", "first"}, {"a.tlx", "two"}},
                                   "a.tlx",
                                   "two entries with one name"},
                      NotWholeCase{"OneNameWithEitherSeparator",
                                   {},
                                   {{"d/a.tlx", "one"}, {"d\\a.tlx", "two"}},
                                   "d/a.tlx",
                                   "two entries with one name"},
                      NotWholeCase{"AFileAndAFolderOfOneName",
                                   {},
                                   {{"x/", {}, Entry::Folder}, {"x", "a file"}},
                                   "x",
                                   "two entries with one name"},
                      NotWholeCase{"AFileOfTheArchiveAsAFolderPart",
                                   {},
                                   {{"x", "a file"}, {"x/y.tlx", "below it"}},
                                   "x/y.tlx",
                                   "a folder part is a file"}),
    [](const auto& info) { return std::string(info.param.title); });

// These tests are about archives that meet a second chance: entries half placed by an earlier run,
// or an archive left in the folder and offered again. Silence on a repeated pass is proved by
// comparing the whole log with its earlier text.
class ZipHeldTest : public PipelineFixture {};

TEST_F(ZipHeldTest, EntriesThatAreThereAlreadyByteForByteAreLeftAndTheRestFollows)
{
    // What a run killed in the middle of the archive leaves: the first entries, the archive.
    writeInput(QStringLiteral("a.tlx"), "first job");
    // A file in a sub-folder is included, as the comparison with what is there has to work below
    // the top level too.
    writeInput(QStringLiteral("sub/b.tlx"), "second job");
    const QString path = input(QStringLiteral("pack.zip"));
    // The first two entries match the files on disk in name and content, so they are no clash and
    // only "c.tlx" is missing. With other bytes of the same size the archive would be refused.
    ASSERT_TRUE(
        writeZip(path, {{"a.tlx", "first job"}, {"sub/b.tlx", "second job"}, {"c.tlx", "third job"}}));

    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(path)), ProcessResult::ArchiveExtracted);

    EXPECT_EQ(folder.read(QStringLiteral("in/a.tlx")), QByteArray("first job"));
    EXPECT_EQ(folder.read(QStringLiteral("in/sub/b.tlx")), QByteArray("second job"));
    EXPECT_EQ(folder.read(QStringLiteral("in/c.tlx")), QByteArray("third job"));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(logText().contains(QStringLiteral("refused"))) << qPrintable(logText());
}

TEST_F(ZipHeldTest, WithoutAnErrorFolderTheArchiveStaysAndIsTakenAgainOnlyOnceItChanged)
{
    // With no error folder set, a refused archive has nowhere to go and must stay in the input
    // folder.
    context.settings.errorDir.clear();
    writeInput(QStringLiteral("a.tlx"), "waiting job");
    const QString path = input(QStringLiteral("pack.zip"));
    ASSERT_TRUE(writeZip(path, {{"a.tlx", "from the archive"}, {"b.tlx", "new"}}));

    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(path)), ProcessResult::GoOn);
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(folder.exists(QStringLiteral("in/b.tlx")));
    // A held archive is still to be done and does not count yet; the counter reaches 1 only after
    // the extraction at the end.
    EXPECT_EQ(context.settings.filesProcessed, 0);
    const QString first = logText();
    EXPECT_TRUE(first.contains(QStringLiteral("*archive left in place until it changes*")))
        << qPrintable(first);

    // The next passes, quick or not, leave it alone without a word, also once the file that
    // stood in the way is gone: the archive itself has not changed.
    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(path)), ProcessResult::GoOn);
    // Without the waiting job the archive could now be extracted. That the pass still leaves it
    // alone shows that the archive decides, not the state of the folder.
    QFile::remove(input(QStringLiteral("a.tlx")));
    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(path)), ProcessResult::GoOn);
    EXPECT_EQ(logText(), first);

    // The added entry makes the archive differ in size and content from the one that was held,
    // which releases it.
    ASSERT_TRUE(writeZip(path, {{"a.tlx", "from the archive"}, {"b.tlx", "new"}, {"c.tlx", "added"}}));
    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(path)), ProcessResult::ArchiveExtracted);
    EXPECT_EQ(folder.read(QStringLiteral("in/a.tlx")), QByteArray("from the archive"));
    EXPECT_EQ(folder.read(QStringLiteral("in/c.tlx")), QByteArray("added"));
    EXPECT_FALSE(QFileInfo::exists(path));
    // The three passes that left the archive in place added nothing: one extraction, one count.
    EXPECT_EQ(context.settings.filesProcessed, 1);
}

TEST_F(ZipHeldTest, AnUnreadableArchiveIsTriedAgainOnlyOnceItChanged)
{
    // The text starts with the signature of a zip entry but nothing valid follows, much like an
    // upload that has barely begun.
    const QString path = writeInput(QStringLiteral("broken.zip"), "PK\x03\x04 not yet an archive");
    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(path)), ProcessResult::GoOn);
    const QString first = logText();
    EXPECT_EQ(first.count(QStringLiteral("*unzip failed: ")), 1) << qPrintable(first);

    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(path)), ProcessResult::GoOn);
    EXPECT_EQ(logText(), first);

    // Writing under the same name replaces the content, so the next pass sees a changed file and
    // tries it again.
    ASSERT_TRUE(writeZip(path, {{"a.tlx", "whole now"}}));
    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(path)), ProcessResult::ArchiveExtracted);
    EXPECT_EQ(folder.read(QStringLiteral("in/a.tlx")), QByteArray("whole now"));
}

// The same for an archive whose name is no valid text (a Latin-1 "\xE9"): it is held by the
// bytes of its name, not tried and logged again at every pass.
TEST_F(ZipHeldTest, AnUnreadableArchiveNamedInLatin1IsTriedAgainOnlyOnceItChanged)
{
    // Written under a plain name first, because the \xE9 byte can only be given to the file by a
    // rename on bytes.
    const QString written = writeInput(QStringLiteral("written.zip"), "PK\x03\x04 not yet an archive");
    const QByteArray bytes = QFile::encodeName(input(QString())) + "broken-caf\xE9.zip";
    ASSERT_EQ(std::rename(QFile::encodeName(written).constData(), bytes.constData()), 0);
    const SpoolPath path = SpoolPath::fromBytes(bytes);
    EXPECT_EQ(pipeline().ProcessFile(path), ProcessResult::GoOn);
    const QString first = logText();
    EXPECT_EQ(first.count(QStringLiteral("*unzip failed: ")), 1) << qPrintable(first);

    // Two further passes with the same byte name must both stay silent. If the hold were kept
    // under a converted name that no longer matched, each would log the failure again.
    EXPECT_EQ(pipeline().ProcessFile(path), ProcessResult::GoOn);
    EXPECT_EQ(pipeline().ProcessFile(path), ProcessResult::GoOn);
    EXPECT_EQ(logText(), first);
}

TEST_F(ZipHeldTest, AnArchiveThatCannotBeCopiedToTheErrorFolderStays)
{
    // The error folder's name is taken by a file: no copy, so the archive must not go.
    QDir(folder.file(QStringLiteral("error"))).removeRecursively();
    folder.write(QStringLiteral("error"), "not a folder");
    // The clash over "a.tlx" is what sends the archive towards the error folder; without it the
    // archive would simply be extracted.
    writeInput(QStringLiteral("a.tlx"), "waiting job");
    const QString path = input(QStringLiteral("pack.zip"));
    ASSERT_TRUE(writeZip(path, {{"a.tlx", "from the archive"}}));

    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(path)), ProcessResult::GoOn);

    // The archive may be removed only after its copy exists. Here the copy fails, and deleting the
    // archive would lose the only one there is.
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(context.settings.filesProcessed, 0);
    EXPECT_TRUE(logText().contains(QStringLiteral("*copy failed: "))) << qPrintable(logText());
}

} // namespace
