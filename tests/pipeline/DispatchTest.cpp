// Which files go to the engine, and what becomes of the others: "-EXEC=" program, batch file,
// associated program.
#include "PipelineFixture.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <atomic>
#include <fcntl.h>
#include <limits>
#include <thread>
#include <unistd.h>

namespace {

// One row: two settings and a file name, with the answers expected from IsEngineJob() and
// NeedsAsciiTransfer().
struct KindCase {
    const char* execCommand;
    // Takes precedence over execCommand: the rows that set it expect no engine job, neither for
    // "a.tlx" under "AUTO" nor under an empty command.
    bool noModal;
    const char* name;
    bool engineJob;
    bool asciiTransfer;
};

// Under "AUTO" the ending decides, in any case: ".tlx" goes to the engine, while ".txt" is a text
// transfer but no engine job. An empty command or "TOLVEX" sends even ".zip" and ".bat" to the
// engine, and a program of its own takes even "a.tlx" away from it. The name "tlx" has no dot and
// so no extension.
const KindCase kindCases[] = {
    {"AUTO", false, "a.tlx", true, true},       {"auto", false, "B.TlX", true, true},
    {"AUTO", false, "a.txt", false, true},      {"AUTO", false, "a.zip", false, false},
    {"AUTO", false, "a.bat", false, false},     {"AUTO", false, "tlx", false, false},
    {"AUTO", false, "a.tlx.bak", false, false}, {"", false, "a.zip", true, true},
    {"", false, "a.bat", true, true},           {"TOLVEX", false, "a.txt", true, true},
    {"ToLvEx", false, "a.zip", true, true},     {"/usr/bin/viewer", false, "a.tlx", false, false},
    {"AUTO", true, "a.tlx", false, true},       {"", true, "a.zip", false, true},
};

class KindTest : public PipelineFixture, public ::testing::WithParamInterface<KindCase> {};

TEST_P(KindTest, EngineJobAndTransferType)
{
    const KindCase& c = GetParam();
    context.settings.execCommand = QString::fromLatin1(c.execCommand);
    context.settings.noModal = c.noModal;
    // The file has to exist here, since IsEngineJob() says no to a missing one whatever its name.
    const QString path = writeInput(QString::fromLatin1(c.name), "x");
    EXPECT_EQ(pipeline().IsEngineJob(SpoolPath(path)), c.engineJob);
    // The spelling with backslashes must get the same answer, as SpoolPath turns them into "/".
    EXPECT_EQ(pipeline().IsEngineJob(SpoolPath(backslashed(path))), c.engineJob);
    EXPECT_EQ(pipeline().NeedsAsciiTransfer(SpoolPath(path)), c.asciiTransfer);
    // A file that does not exist is no engine job; the transfer type of a server name that
    // has no local copy yet follows the name alone.
    QFile::remove(path);
    EXPECT_FALSE(pipeline().IsEngineJob(SpoolPath(path)));
    EXPECT_EQ(pipeline().NeedsAsciiTransfer(SpoolPath(path)), c.asciiTransfer);
}

INSTANTIATE_TEST_SUITE_P(Cases, KindTest, ::testing::ValuesIn(kindCases));

using DispatchTest = PipelineFixture;

TEST_F(DispatchTest, TransferTypeOfABareServerNameIgnoresTheWorkingFolder)
{
    const QString before = QDir::currentPath();
    writeInput(QStringLiteral("job.dat"), "x");
    // A bare name could be looked up in the working folder, so the test moves there: one name has
    // a file written for it, the other has not. The answers must follow the endings alone.
    ASSERT_TRUE(QDir::setCurrent(folder.file(QStringLiteral("in"))));
    const bool text = pipeline().NeedsAsciiTransfer(SpoolPath(QStringLiteral("other.txt")));
    const bool lying = pipeline().NeedsAsciiTransfer(SpoolPath(QStringLiteral("job.dat")));
    // The working folder belongs to the whole process, so both answers are taken first and
    // compared after it is back.
    QDir::setCurrent(before);
    EXPECT_TRUE(text);
    EXPECT_FALSE(lying);
}

// Waits for a file that another process writes (not a timer of ours).
bool waitForFile(const QString& path)
{
    QDeadlineTimer deadline(10000);
    while (!QFileInfo::exists(path) && !deadline.hasExpired())
        QThread::msleep(20);
    // Looks once more, as the file may have come between the last check and the end of the time.
    return QFileInfo::exists(path);
}

// Puts the interpreter line in front of the body, so a body must not bring its own, and adds the
// execute right to the rights the file already has. The path returned can serve as execCommand.
QString writeScript(TestFolder& folder, const QString& name, const QByteArray& body)
{
    const QString path = folder.write(name, "#!/bin/sh\n" + body);
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    return path;
}

TEST_F(DispatchTest, ExecProgramGetsThePathAsOneArgumentAndTheFileIsDeleted)
{
    const QString marker = folder.file(QStringLiteral("args.txt"));
    // The script writes under this name and then renames it. A rename within one folder shows the
    // finished file at once; without it waitForFile() could return on a half-written record.
    const QString tmpMarker = marker + QStringLiteral(".tmp");
    context.settings.execCommand = writeScript(
        folder, QStringLiteral("bin/viewer"),
        QStringLiteral("printf '%s|' \"$#\" \"$@\" > '%1'; mv '%1' '%2'\n").arg(tmpMarker, marker).toUtf8());
    // A shell would split this name at its blanks and semicolon and run the part in "$( )". The
    // record below shows that it arrived whole.
    const QString path = writeInput(QStringLiteral("odd name; $(touch x) & \"q\".txt"), "data");

    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(path)), ProcessResult::GoOn);

    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(context.settings.filesProcessed, 1);
    // The test does not count on the program having ended when ProcessFile() returns, so it waits
    // for the record.
    ASSERT_TRUE(waitForFile(marker));
    // printf repeats its format for each value, the count first and then the arguments: one
    // argument gives "1|path|".
    EXPECT_EQ(QString::fromUtf8(folder.read(QStringLiteral("args.txt"))),
              QStringLiteral("1|") + path + QLatin1Char('|'));
    // The "run" fragment is stamped and continues the file's line.
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 1);
    // The command is a path, whose dots and other signs mean something in a pattern, so it is
    // escaped. The "$" at the end makes sure that nothing follows the command on the line.
    EXPECT_TRUE(QRegularExpression(lineStart(1, QFileInfo(path).fileName()) +
                                   QStringLiteral("[^:]+ \\d\\d:\\d\\d:\\d\\d: run ") +
                                   QRegularExpression::escape(context.settings.execCommand) +
                                   QLatin1Char('$'))
                    .match(lines.first())
                    .hasMatch())
        << qPrintable(lines.first());
}

TEST_F(DispatchTest, MissingExecProgramLeavesTheFileAndSaysSo)
{
    context.settings.execCommand = folder.file(QStringLiteral("bin/not-there"));
    const QString path = writeInput(QStringLiteral("a.txt"), "data");

    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(path)), ProcessResult::GoOn);

    // When the program cannot be started the file stays where it is: neither deleted nor counted
    // nor moved to the errors. A batch file that cannot be run is treated differently, see below.
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(context.settings.filesProcessed, 0);
    EXPECT_FALSE(inErrors(QStringLiteral("a.txt")));
    EXPECT_EQ(view.status, QStringLiteral("Error when running ") + path + QStringLiteral(" !"));
    const QStringList lines = logLines();
    // The "run" fragment is written before the start is tried, so the failure gets a line of its
    // own.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.at(0).endsWith(QStringLiteral(": run ") + context.settings.execCommand));
    EXPECT_TRUE(lines.at(1).endsWith(QStringLiteral(": *ERROR*"))) << qPrintable(lines.at(1));
}

TEST_F(DispatchTest, BatchFileRunsOnceWhateverItsNameHolds)
{
    const QString before = QDir::currentPath();
    // If a shell cut the name at its "&", "touch hacked.bat" would leave its file in the working
    // folder, which is where the checks below look.
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    const QString marker = folder.file(QStringLiteral("ran.txt"));
    // The script appends, so a second run would leave "xx" in the marker; the single "x" expected
    // below stands for exactly one run.
    const QString path = writeInput(QStringLiteral("my job & touch hacked.bat"),
                                    QStringLiteral("printf x >> '%1'\n").arg(marker).toUtf8());

    const ProcessResult result = pipeline().ProcessFile(SpoolPath(path));
    QDir::setCurrent(before);

    EXPECT_EQ(result, ProcessResult::GoOn);
    // Waited for: the batch file has run by the time the pipeline returns.
    EXPECT_EQ(folder.read(QStringLiteral("ran.txt")), QByteArray("x"));
    EXPECT_FALSE(folder.exists(QStringLiteral("hacked")));
    EXPECT_FALSE(folder.exists(QStringLiteral("hacked.bat")));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(context.settings.filesProcessed, 1);
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.at(0).endsWith(QStringLiteral(": *bat*"))) << qPrintable(lines.at(0));
}

TEST_F(DispatchTest, BatchFileThatCannotBeRunIsAnErrorNotASuccess)
{
    const QByteArray oldInterpreter = qgetenv("COMSPEC");
    // Batch files are run through the interpreter that COMSPEC names; a program that is not there
    // makes the start fail.
    qputenv("COMSPEC", QFile::encodeName(folder.file(QStringLiteral("no-such-interpreter"))));
    const QString path = writeInput(QStringLiteral("a.bat"), "echo hi\n");
    const ProcessResult result = pipeline().ProcessFile(SpoolPath(path));
    // A variable that was not set reads as a null array. Writing that back would leave it set but
    // empty, so it is removed instead.
    if (oldInterpreter.isNull())
        qunsetenv("COMSPEC");
    else
        qputenv("COMSPEC", oldInterpreter);

    EXPECT_EQ(result, ProcessResult::GoOn);
    // Unlike a file whose "-EXEC=" program is missing, this one leaves the input folder for the
    // errors and is counted as processed.
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(inErrors(QStringLiteral("a.bat")));
    EXPECT_EQ(context.settings.filesProcessed, 1);
    EXPECT_EQ(view.status, QStringLiteral("Error when running ") + path + QStringLiteral(" !"));
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.at(0).endsWith(QStringLiteral(": *bat*")));
    EXPECT_TRUE(lines.at(1).endsWith(QStringLiteral(": *ERROR*"))) << qPrintable(lines.at(1));
}

// The number a file's line shows is the count kept once the file is counted (the window's
// count and the restart's "-START="): past the largest 32-bit count it starts again from 1.
TEST_F(DispatchTest, TheCountShownIsTheCountKept)
{
    // Starts one below the limit, so the three rounds give 2147483647, 1 and 2. Adding one to the
    // largest value would overflow a signed integer, and zero is never shown.
    context.settings.filesProcessed = std::numeric_limits<int32_t>::max() - 1;
    const int32_t kept[] = {std::numeric_limits<int32_t>::max(), 1, 2};
    for (int32_t count : kept) {
        const QString path = writeInput(QStringLiteral("a.bat"), "true\n");
        EXPECT_EQ(pipeline().ProcessFile(SpoolPath(path)), ProcessResult::GoOn);
        EXPECT_EQ(context.settings.filesProcessed, count);
        EXPECT_EQ(view.files, count);
        // The log grows with every round, so the last line with a file number is the one of this
        // round.
        const QStringList files = logLines().filter(QStringLiteral(": File #"));
        // value() returns an empty string for the index -1 of an empty list, so a missing line
        // fails the check instead of ending the program.
        EXPECT_TRUE(files.value(files.size() - 1).contains(QStringLiteral(": File #%1 a.bat (").arg(count)))
            << qPrintable(files.join(QLatin1Char('\n')));
    }
}

TEST_F(DispatchTest, BatchFileGetsNoInputAndCannotHangOnIt)
{
    const QString marker = folder.file(QStringLiteral("ran.txt"));
    // With its input at end of file, read returns at once and leaves the variable empty, so the
    // marker holds "got:" and nothing more. ProcessFile() waits for batch files, so an input left
    // open would hold it here.
    const QString path =
        writeInput(QStringLiteral("ask.bat"),
                   QStringLiteral("read answer; printf 'got:%s' \"$answer\" > '%1'\n").arg(marker).toUtf8());

    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(path)), ProcessResult::GoOn);

    EXPECT_EQ(folder.read(QStringLiteral("ran.txt")), QByteArray("got:"));
}

// One row: an opener script, if there is one, and whether opening the document must fail.
struct OpenCase {
    const char* title;
    const char* opener; // body of the xdg-open stand-in, or null for none installed
    // A failure means a file in the errors, a second log line, the status text and one message to
    // the operator.
    bool failed;
};

// The test's own opener folder is the whole PATH, so no opener of the system is found.
class OpenerTest : public PipelineFixture {
protected:
    void SetUp() override
    {
        // The base comes first, as its folder is used below; TearDown() undoes the two in reverse
        // order.
        PipelineFixture::SetUp();
        m_path = qgetenv("PATH");
        const QString bin = folder.file(QStringLiteral("opener-bin"));
        QDir().mkpath(bin);
        // With nothing else on PATH, the scripts have to call /bin/cat and /bin/sleep by their
        // full paths.
        qputenv("PATH", QFile::encodeName(bin));
    }
    void TearDown() override
    {
        qputenv("PATH", m_path);
        PipelineFixture::TearDown();
    }
    QByteArray m_path;
};

class AssociatedProgramTest : public OpenerTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(AssociatedProgramTest, OtherFilesAreOpenedAndWaitedFor)
{
    const OpenCase& c = GetParam();
    const QString marker = folder.file(QStringLiteral("opened.txt"));
    if (c.opener)
        writeScript(folder, QStringLiteral("opener-bin/xdg-open"),
                    QString::fromLatin1(c.opener).arg(marker).toUtf8());
    const QString path = writeInput(QStringLiteral("doc.txt"), "text");

    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(path)), ProcessResult::GoOn);

    EXPECT_FALSE(QFileInfo::exists(path));
    // Counted in both cases: a file that could not be opened is also done with once it lies in the
    // errors.
    EXPECT_EQ(context.settings.filesProcessed, 1);
    EXPECT_EQ(inErrors(QStringLiteral("doc.txt")), c.failed);
    const QStringList lines = logLines();
    // The "*shell*" line is written in either case; a failure adds "*ERROR*" below it.
    ASSERT_EQ(lines.size(), c.failed ? 2 : 1);
    EXPECT_TRUE(lines.at(0).endsWith(QStringLiteral(": *shell*"))) << qPrintable(lines.at(0));
    if (c.failed) {
        EXPECT_TRUE(lines.at(1).endsWith(QStringLiteral(": *ERROR*")));
        EXPECT_EQ(view.status, QStringLiteral("Error when running ") + path + QStringLiteral(" !"));
        EXPECT_EQ(messages.texts.size(), 1);
    } else {
        // The opener ran with the file while it still existed, and was waited for.
        EXPECT_EQ(folder.read(QStringLiteral("opened.txt")), QByteArray("text"));
        EXPECT_TRUE(messages.texts.isEmpty());
    }
}

// The second row installs no script, so the one folder on PATH stays empty and the search finds
// nothing.
INSTANTIATE_TEST_SUITE_P(Openers, AssociatedProgramTest,
                         ::testing::Values(OpenCase{"opened", "/bin/cat \"$1\" > '%1'\n", false},
                                           OpenCase{"none", nullptr, true}));

// A writer of the drop folder takes a job away and brings it back as fast as it can while
// the agent handles it again and again. Whenever the agent saw the job it stays an engine
// job; one found gone is "*deleted*" and nothing else: never opened as another kind of file,
// never said to hold a backslash, never copied or counted on that way.
TEST_F(OpenerTest, AJobTakenAwayAroundItsTurnIsNeverTakenForAnotherKind)
{
    context.settings.backupDir.clear();
    const QString path = input(QStringLiteral("race.tlx"));
    const QByteArray native = QFile::encodeName(path);
    // Set by the test and read by the writer's thread. With a plain bool this would be a data
    // race, and the loop might never see the change.
    std::atomic<bool> stop{false};
    // The thread shares just the encoded path and the stop flag with the test, and uses system
    // calls instead of the fixture's helpers.
    std::thread writer([&] {
        while (!stop) {
            // Without O_EXCL the call succeeds whether or not the file is there at that moment,
            // and a new one is empty. O_CLOEXEC keeps the descriptor out of programs started
            // meanwhile.
            const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0)
                ::close(fd);
            ::unlink(native.constData());
        }
    });
    QElapsedTimer spent;
    spent.start();
    int rounds = 0;
    // Ends after 3000 rounds or about five seconds, whichever comes first. What a single round
    // returns depends on timing and is not checked; the log of all rounds is judged afterwards.
    for (; rounds < 3000 && spent.elapsed() < 5000; ++rounds)
        pipeline().ProcessFile(SpoolPath(path));
    stop = true;
    // Has to come before the locals go, as the thread uses them by reference; destroying a
    // std::thread that is not joined ends the process.
    writer.join();

    const QString text = logText();
    // Any of these in the log means that a round took the vanishing job for something else; the
    // number of rounds is printed to show how long it took.
    for (const char* wrong : {"*shell*", "*ERROR*", "backslash", "copy failed"})
        EXPECT_FALSE(text.contains(QLatin1String(wrong))) << wrong << " after " << rounds << " rounds";
    EXPECT_FALSE(inErrors(QStringLiteral("race.tlx")));
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(OpenerTest, CloseEndsTheWaitForTheAssociatedProgram)
{
    // The opened program runs until the test releases it.
    const QString release = folder.file(QStringLiteral("release"));
    const QString finished = folder.file(QStringLiteral("finished"));
    writeScript(folder, QStringLiteral("opener-bin/xdg-open"),
                QStringLiteral("while [ ! -e '%1' ]; do /bin/sleep 0.02; done\necho done > '%2'\n")
                    .arg(release, finished)
                    .toUtf8());
    const QString path = writeInput(QStringLiteral("doc.txt"), "text");
    // The window is closed while the agent waits; were the close ignored, the program would
    // be released after some more rounds so that the test ends either way.
    constexpr int roundsBeforeRelease = 20;
    int rounds = 0;
    // Closing is set from inside the pump, so the close arrives while the wait is already under
    // way.
    context.pumpEvents = [&] {
        context.poll.closing = true;
        if (++rounds == roundsBeforeRelease)
            folder.write(QStringLiteral("release"), "go");
    };

    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(path)), ProcessResult::GoOn);

    // Reaching 20 would mean that the released program ended the wait, not the close.
    EXPECT_LT(rounds, roundsBeforeRelease);
    EXPECT_FALSE(QFileInfo::exists(finished)); // left running, not waited for
    // A wait cut short by the close is no failure: the file is counted, gets its one "*shell*"
    // line without "*ERROR*", and no message appears.
    EXPECT_EQ(context.settings.filesProcessed, 1);
    EXPECT_TRUE(messages.texts.isEmpty());
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.at(0).endsWith(QStringLiteral(": *shell*"))) << qPrintable(lines.at(0));

    // Without this file the script would loop on after the test. That it then writes its own
    // record shows that it was left alive.
    folder.write(QStringLiteral("release"), "go");
    EXPECT_TRUE(waitForFile(finished));
}

TEST_F(DispatchTest, NoModalOpensSpoolFilesWithTheirProgram)
{
    context.settings.noModal = true;
    const QString path = writeInput(QStringLiteral("a.tlx"), "#status: 0\n");
    const QByteArray oldPath = qgetenv("PATH");
    // Keeps an opener of the system from starting during the test; the old PATH is back before the
    // checks.
    qputenv("PATH", QFile::encodeName(folder.file(QStringLiteral("empty-bin"))));
    pipeline().ProcessFile(SpoolPath(path));
    qputenv("PATH", oldPath);
    // Just the way taken matters here: "*shell*" is logged even though no opener can be found.
    EXPECT_TRUE(logText().contains(QStringLiteral("*shell*")));
    // No such call may be recorded, since the file must not reach the engine in this mode.
    EXPECT_EQ(callsStartingWith(QStringLiteral("printFileStat")), 0);
}

TEST_F(DispatchTest, EngineModeSendsEveryFileToTheEngine)
{
    // Written in small letters, as the case of this word does not matter. Under "AUTO" none of the
    // three names below would be an engine job.
    context.settings.execCommand = QStringLiteral("tolvex");
    for (const char* name : {"a.zip", "b.bat", "c.txt"}) {
        const QString path = writeInput(QString::fromLatin1(name), "#status: 0\n");
        EXPECT_EQ(pipeline().ProcessFile(SpoolPath(path)), ProcessResult::GoOn);
        EXPECT_TRUE(inBackup(QString::fromLatin1(name))) << name;
    }
    // One call for each of the three files, so none of them was run as a batch file or opened with
    // a program.
    EXPECT_EQ(callsStartingWith(QStringLiteral("printFileStat")), 3);
    EXPECT_EQ(context.settings.filesProcessed, 3);
}

} // namespace
