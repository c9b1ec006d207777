/*
 * Runs whole polling passes over a drop folder and checks what they leave behind: printed jobs,
 * remaining files, log lines, status texts and the timer. A test prepares settings and files,
 * calls pass() and then reads the recording view, messages and launcher. What has to happen in the
 * middle of a pass hangs on context.pumpEvents, which picks its moment by the file name the view
 * is showing. The timer tells the outcomes apart: 100 ms when more work is expected at once, the
 * saved interval when there is nothing to hurry for, and inactive once the agent is ending.
 */
#include "PollingHarness.h"
#include "ZipWriter.h"

#include "platform/ExclusiveLock.h"

#include <QDir>
#include <QFile>
#include <limits>
#include <memory>

// --- A pass over an empty or missing folder ---------------------------------------------------

TEST_F(PollingHarness, EmptyFolderShowsBothStatusesAndRearmsWithTheSavedInterval)
{
    pass();
    EXPECT_EQ(view.statusHistory,
              QStringList({QStringLiteral("Processing files in ") + drop.dir() + QStringLiteral("..."),
                           QStringLiteral("Waiting...2 sec...")}));
    // Nothing was handed on, so there is no balloon; the animation still starts once and has to be
    // stopped again by the end of the pass.
    EXPECT_EQ(view.balloons, 0);
    EXPECT_EQ(view.animationStarts, 1);
    EXPECT_FALSE(view.animating);
    EXPECT_TRUE(cycle.Timer1().isActive());
    EXPECT_EQ(cycle.Timer1().interval(), 2000);
    EXPECT_FALSE(context.poll.passRunning);
}

TEST_F(PollingHarness, WaitingTextDropsTheFractionOfTheInterval)
{
    // An interval beyond what a timer can hold runs at the longest one it can.
    const struct {
        // The text and the timer part ways at the top of the range: 4294967000 ms reads as 4294967
        // seconds, while the timer is cut to the largest int. Below a second the text says 0, but
        // the timer still waits the 500 or 999 ms.
        uint32_t interval;
        const char* text;
        int timerMs;
    } cases[] = {{500, "Waiting...0 sec...", 500},
                 {999, "Waiting...0 sec...", 999},
                 {2500, "Waiting...2 sec...", 2500},
                 {60000, "Waiting...60 sec...", 60000},
                 {4294967000u, "Waiting...4294967 sec...", std::numeric_limits<int>::max()}};
    // All cases share one agent, so this also shows that a changed interval counts from the very
    // next pass.
    for (const auto& c : cases) {
        context.poll.savedInterval = c.interval;
        pass();
        EXPECT_EQ(view.status, QLatin1String(c.text)) << c.interval;
        EXPECT_EQ(cycle.Timer1().interval(), c.timerMs) << c.interval;
        EXPECT_TRUE(cycle.Timer1().isActive()) << c.interval;
    }
}

TEST_F(PollingHarness, MissingFolderGoesStraightToTheTail)
{
    // Folder and mask are separate settings and have to be changed together, or the mask would
    // still point into the folder that exists.
    context.settings.inputDir = drop.dir() + QStringLiteral("gone/");
    context.settings.scanMask = context.settings.inputDir + QStringLiteral("*.tlx");
    pass();
    EXPECT_EQ(view.status, QStringLiteral("Waiting...2 sec..."));
    EXPECT_TRUE(cycle.Timer1().isActive());
}

// A missing input folder is said once in the log and to the operator, not on every pass, and
// once more when it is there; then its jobs are taken.
TEST_F(PollingHarness, AMissingInputFolderIsSaidOnceAndAgainWhenItIsThere)
{
    const QString later = drop.dir() + QStringLiteral("later/");
    context.settings.inputDir = later;
    context.settings.scanMask = later + QStringLiteral("*.tlx");
    pass();
    pass();
    pass();
    // The messages name the folder in the form SpoolPath shows it, so the expected text goes
    // through the same call and not through the raw setting.
    const QString shown = SpoolPath(later).folder().shown();
    const QString missing =
        QStringLiteral("Input folder ") + shown + QStringLiteral(" does not exist; waiting for it.");
    EXPECT_EQ(messages.notes, QStringList({missing}));
    EXPECT_EQ(logLines().filter(missing).size(), 1);

    // The job is written before the next pass, so finding the folder again must lead to polling it
    // as well. The second pass shows that neither the note nor the job is repeated.
    ASSERT_TRUE(QDir().mkpath(later));
    drop.write(QStringLiteral("later/a.tlx"), "spool job a.tlx\n");
    pass();
    pass();
    const QString there = QStringLiteral("Input folder ") + shown + QStringLiteral(" is there; polling it.");
    EXPECT_EQ(messages.notes, QStringList({missing, there}));
    EXPECT_EQ(logLines().filter(there).size(), 1);
    EXPECT_EQ(printedNames(), QStringList({QStringLiteral("a.tlx")}));
}

// --- Listing limit -----------------------------------------------------------------------------

struct LimitCase {
    const char* name;
    // In these cases 0 gives listings of 100 files and a negative value lifts the limit.
    int restartAfter;
    int files;
    QList<int> perPass;   // files printed by each successive pass
    // Read with the same index as perPass, so both lists need the same length.
    QList<int> nextTicks; // the timer's interval after each of those passes
};

class ListingLimit : public PollingHarness, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(ListingLimit, PassesTakeAtMostTheLimitAndLeaveTheRestForLater)
{
    const LimitCase c = GetParam();
    context.settings.restartAfter = c.restartAfter;
    for (int i = 0; i < c.files; ++i)
        dropJob(QStringLiteral("job%1.tlx").arg(i, 3, 10, QLatin1Char('0')));
    // printedNames() grows over all passes; the difference is one pass's own share. With 150 files
    // and a limit of 100 that is 100 - 0, then 150 - 100 = 50.
    int before = 0;
    for (qsizetype i = 0; i < c.perPass.size(); ++i) {
        pass();
        const int printed = int(printedNames().size());
        EXPECT_EQ(printed - before, c.perPass[i]) << "pass " << i;
        // A pass cut off at its limit is followed quickly; the one that finds the rest waits.
        EXPECT_EQ(cycle.Timer1().interval(), c.nextTicks[i]) << "pass " << i;
        before = printed;
    }
    EXPECT_TRUE(dropFolderNames().isEmpty());
    EXPECT_EQ(context.settings.filesProcessed, c.files);
    const QStringList names = printedNames();
    EXPECT_EQ(int(QSet<QString>(names.begin(), names.end()).size()), c.files); // each file exactly once
    // None of these values makes the agent restart itself, not even after 150 files.
    EXPECT_TRUE(launcher.starts.isEmpty());
    EXPECT_TRUE(cycle.Timer1().isActive());
}

// With exactly 100 files the first pass fills its listing and cannot tell that nothing is left, so
// it asks for a quick tick. The second pass finds the folder empty and returns to 2000 ms.
INSTANTIATE_TEST_SUITE_P(Cases, ListingLimit,
                         ::testing::Values(LimitCase{"DefaultLimit", 0, 150, {100, 50}, {100, 2000}},
                                           LimitCase{"ExactlyTheLimit", 0, 100, {100, 0}, {100, 2000}},
                                           LimitCase{"NoLimit", -1, 150, {150}, {2000}},
                                           LimitCase{"NegativeLimit", -7, 3, {3}, {2000}}),
                         [](const ::testing::TestParamInfo<LimitCase>& info) { return info.param.name; });

TEST_F(PollingHarness, ALimitOfFilesThatAllStayWaitsTheInterval)
{
    // Nothing handled: a quick re-poll would look at the same files ten times a second.
    context.settings.restartAfter = 2;
    // Both QFile objects have to outlive the pass, since their destructors close the files and the
    // jobs would no longer be in use. Append mode leaves the content as it is.
    QFile first(dropJob(QStringLiteral("a.tlx")));
    QFile second(dropJob(QStringLiteral("b.tlx")));
    ASSERT_TRUE(first.open(QIODevice::Append)); // writers still have them open
    ASSERT_TRUE(second.open(QIODevice::Append));
    pass();
    EXPECT_TRUE(printedNames().isEmpty());
    EXPECT_EQ(cycle.Timer1().interval(), 2000);
}

// Names that are never taken (a backslash in them) fill no listing: jobs behind 120 of them,
// with listings of 100, are taken by the first pass, and each such name is logged once, not
// on every pass.
TEST_F(PollingHarness, NamesNeverTakenLeaveTheListingToTheJobsAndAreLoggedOnce)
{
    for (int i = 0; i < 120; ++i)
        dropJob(QStringLiteral("skip\\%1.tlx").arg(i, 3, 10, QLatin1Char('0')));
    for (const char* name : {"a.tlx", "b.tlx", "c.tlx"})
        dropJob(QString::fromLatin1(name));
    // The limit must lie below the 120 skipped names; with a larger one the three jobs would fit
    // into the listing anyway and the test would prove nothing.
    ASSERT_EQ(context.settings.restartAfter, 100);
    pass();
    EXPECT_EQ(printedNames().size(), 3);
    pass();
    pass();

    // filter() looks for plain substrings here, so the asterisks are part of the log text. 120
    // lines after three passes means one line for each name.
    const QStringList skipped = logLines().filter(QStringLiteral("*skip: the name holds a backslash*"));
    EXPECT_EQ(skipped.size(), 120);
    EXPECT_EQ(skipped.filter(QStringLiteral(": File skip\\007.tlx *skip")).size(), 1)
        << qPrintable(skipped.value(0));
    // Skipped names are logged without a number, so the "File #" lines belong to the three jobs
    // alone.
    EXPECT_EQ(logLines().filter(QStringLiteral(": File #")).size(), 3);
    EXPECT_EQ(dropFolderNames().size(), 120);
}

// --- Sort order --------------------------------------------------------------------------------

TEST_F(PollingHarness, SortByNameFoldsOnlyAsciiLettersAndComparesCodeUnits)
{
    context.settings.sortOrder = QLatin1Char('N');
    for (const char* n : {"c.tlx", "a_b.tlx", "B.tlx", "a.tlx", "ab.tlx"})
        dropJob(QString::fromLatin1(n));
    pass();
    // Letters are compared as capitals, which puts B between a and c. The underscore (0x5F) comes
    // after B (0x42), so "ab" precedes "a_b", and the dot (0x2E) puts "a.tlx" before both.
    EXPECT_EQ(printedNames(), QStringList({"a.tlx", "ab.tlx", "a_b.tlx", "B.tlx", "c.tlx"}));
}

TEST_F(PollingHarness, SortByTimeTakesTheOldestFirst)
{
    context.settings.sortOrder = QLatin1Char('T');
    const QDateTime base(QDate(2025, 3, 1), QTime(8, 0));
    const struct {
        const char* name;
        int minutes;
    } files[] = {{"a.tlx", 30}, {"b.tlx", -600}, {"c.tlx", 0}, {"d.tlx", 24 * 60 * 40}};
    // Minutes are counted from the base: b is ten hours older, on the evening before, and d is 40
    // days younger. The resulting order differs from the order of the names, so a sort by name
    // would fail here.
    for (const auto& f : files) {
        // The time can only be set on an open file. The object ends with each turn of the loop, so
        // no job is still open when the pass runs.
        QFile file(dropJob(QString::fromLatin1(f.name)));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(base.addSecs(f.minutes * 60), QFileDevice::FileModificationTime));
    }
    pass();
    EXPECT_EQ(printedNames(), QStringList({"b.tlx", "c.tlx", "a.tlx", "d.tlx"}));
}

// --- Archives first ----------------------------------------------------------------------------

TEST_F(PollingHarness, ZipOutsideThePatternIsTakenFirstAndTheNextPassComesQuickly)
{
    dropJob(QStringLiteral("plain.tlx"));
    writeZip(drop.file(QStringLiteral("PACK.ZIP")),
             {{QStringLiteral("inner.tlx"), QByteArray("spool job inner\n")}});
    pass();

    // The plain job was dropped first and alone matches the pattern, yet number 1 goes to the
    // archive. Its inner job is printed in the same pass.
    const QStringList files = logLines().filter(QStringLiteral("File #"));
    ASSERT_FALSE(files.isEmpty());
    EXPECT_TRUE(files.first().contains(QStringLiteral("File #1 PACK.ZIP "))) << files.first().toStdString();
    EXPECT_TRUE(printedNames().contains(QStringLiteral("inner.tlx")));
    EXPECT_TRUE(printedNames().contains(QStringLiteral("plain.tlx")));
    EXPECT_TRUE(dropFolderNames().isEmpty());
    EXPECT_TRUE(cycle.Timer1().isActive());
    // The quick tick comes from the archive taken, not from a full listing: two files are far
    // below the limit.
    EXPECT_EQ(cycle.Timer1().interval(), 100);

    pass(); // nothing left: the interval goes back to the poll interval
    EXPECT_EQ(cycle.Timer1().interval(), 2000);
}

// --- Printer set-up leftovers ------------------------------------------------------------------

TEST_F(PollingHarness, QzvIniFilesAreDeletedUnread)
{
    // The pattern is widened so that the .ini files match it too; with "*.tlx" they could stay
    // behind simply for not matching.
    context.settings.filePattern = QStringLiteral("*");
    context.settings.scanMask = drop.dir() + QStringLiteral("*");
    dropJob(QStringLiteral("printer_qzv.ini"));
    dropJob(QStringLiteral("OTHER_QZV.INI"));
    dropJob(QStringLiteral("job.tlx"));
    pass();
    EXPECT_EQ(printedNames(), QStringList({"job.tlx"}));
    EXPECT_TRUE(dropFolderNames().isEmpty());
    // The deletion leaves no line in the log and does not add to the number of files processed;
    // the count of 1 is the job's.
    EXPECT_TRUE(logLines().filter(QStringLiteral("qzv"), Qt::CaseInsensitive).isEmpty());
    EXPECT_EQ(context.settings.filesProcessed, 1);
}

// --- Closing during a pass ---------------------------------------------------------------------

TEST_F(PollingHarness, CloseDuringAPassTakesEffectAfterTheCurrentFile)
{
    // The order is fixed so that a.tlx is the first job and the other two are still waiting when
    // the close arrives.
    context.settings.sortOrder = QLatin1Char('N');
    for (const char* n : {"a.tlx", "b.tlx", "c.tlx"})
        dropJob(QString::fromLatin1(n));
    // The system asks the agent to close while the first job is being handled.
    bool asked = false;
    context.pumpEvents = [&] {
        // The hook may run more than once while a.tlx is shown; the flag keeps it to one request.
        if (!asked && view.statusFile() == QLatin1String("a.tlx")) {
            asked = true;
            shutdown.closeFromSystem();
        }
    };
    pass();

    EXPECT_EQ(printedNames(), QStringList({"a.tlx"}));
    EXPECT_EQ(dropFolderNames(), QStringList({"b.tlx", "c.tlx"}));
    const QStringList lines = logLines();
    ASSERT_GE(lines.size(), 2);
    // Ending writes two lines, the count and then a row of 100 dots, so the count is the last line
    // but one.
    EXPECT_TRUE(lines[lines.size() - 2].endsWith(QStringLiteral(": Pellax terminates after 1 files.")))
        << lines[lines.size() - 2].toStdString();
    EXPECT_EQ(lines.last(), QString(100, QLatin1Char('.')));
    EXPECT_EQ(lines.filter(QStringLiteral(": Close is requested")).size(), 1);
    EXPECT_TRUE(context.poll.closing);
    EXPECT_TRUE(context.lifetime.endRequested());
    // The usual tail of a pass arms the timer again; a pass that ends in a close must leave it
    // off, or another tick would follow.
    EXPECT_FALSE(cycle.Timer1().isActive());
    EXPECT_TRUE(messages.texts.isEmpty()); // a close from the system needs no answer
}

TEST_F(PollingHarness, APassNeverStartsWhileAnotherRuns)
{
    context.settings.sortOrder = QLatin1Char('N');
    for (const char* n : {"a.tlx", "b.tlx"})
        dropJob(QString::fromLatin1(n));
    // The operator cancels a close mid-pass, which switches Timer1 on; its tick comes at once.
    messages.setNextAnswer(MessageAnswer::No);
    bool cancelled = false;
    context.pumpEvents = [&] {
        if (!cancelled && view.statusFile() == QLatin1String("a.tlx")) {
            cancelled = true;
            view.closeWindow();
            EXPECT_TRUE(cycle.Timer1().isActive());
            // The handler is called directly in place of a real tick. With a pass running it must
            // start nothing and switch the timer off; the running pass arms it again in its tail,
            // as the checks after pass() show.
            cycle.Timer1Timer();
            EXPECT_FALSE(cycle.Timer1().isActive());
        }
    };
    pass();

    EXPECT_TRUE(cancelled);
    EXPECT_EQ(printedNames(), QStringList({"a.tlx", "b.tlx"}));
    // One "Processing files in" text means one pass, so b.tlx was printed by the outer pass and
    // not by a nested one.
    EXPECT_EQ(view.statusHistory.filter(QStringLiteral("Processing files in ")).size(), 1);
    EXPECT_EQ(logLines().filter(QStringLiteral(": Close request is cancelled")).size(), 1);
    EXPECT_FALSE(context.poll.closing);
    EXPECT_TRUE(cycle.Timer1().isActive());
    EXPECT_EQ(cycle.Timer1().interval(), 2000);
}

// --- Failures and the engine's call for a fresh start -----------------------------------------

TEST_F(PollingHarness, AFailureLeavingTheFileStepEndsThePassThroughTheTail)
{
    // The engine refuses its version call while being loaded: that failure leaves the file step.
    qputenv("PELLAX_SCRIPTED_VERSION_RESULT", "-3");
    dropJob(QStringLiteral("job.tlx"));
    pass();
    // The variable belongs to the whole process, so it is cleared before the checks, and later
    // tests load the engine without it.
    qunsetenv("PELLAX_SCRIPTED_VERSION_RESULT");

    EXPECT_EQ(dropFolderNames(), QStringList({"job.tlx"})); // the file stays
    EXPECT_EQ(logLines().filter(QStringLiteral("*pass ended* ")).size(), 1);
    EXPECT_EQ(view.status, QStringLiteral("Waiting...2 sec..."));
    EXPECT_FALSE(view.animating);
    EXPECT_TRUE(cycle.Timer1().isActive());
    // A flag left set would turn away every later tick, and the agent would stop polling although
    // its timer runs.
    EXPECT_FALSE(context.poll.passRunning);
}

TEST_F(PollingHarness, AnArchiveLeftInPlaceDoesNotCauseAQuickRepoll)
{
    drop.write(QStringLiteral("broken.zip"), QByteArray("PK\x03\x04 this is no archive", 24));
    pass();
    EXPECT_TRUE(drop.exists(QStringLiteral("broken.zip")));
    // Only an archive that was taken earns the 100 ms tick. This one stays in the folder, and
    // quick passes would keep finding it.
    EXPECT_EQ(cycle.Timer1().interval(), 2000);
    EXPECT_TRUE(cycle.Timer1().isActive());
}

TEST_F(PollingHarness, EngineOutOfMemoryRestartsThenEndsWithBothBlocks)
{
    context.settings.sortOrder = QLatin1Char('N');
    // The job's own text sets the result the scripted engine gives for it. The file still counts
    // as processed, which is why the new copy gets -START=1 and b.tlx is left to it.
    dropJob(QStringLiteral("a.tlx"), "#result: -12\n");
    dropJob(QStringLiteral("b.tlx"));
    pass();

    ASSERT_EQ(launcher.starts.size(), 1);
    EXPECT_TRUE(launcher.starts[0].arguments.contains(QStringLiteral("-START=1")));
    EXPECT_EQ(printedNames(), QStringList({"a.tlx"}));
    EXPECT_EQ(dropFolderNames(), QStringList({"b.tlx"}));
    const QStringList lines = logLines();
    // This way out logs both the restart and the termination, unlike the restart after a number of
    // files, which logs the restart alone.
    EXPECT_EQ(lines.filter(QStringLiteral(": restart, 1 files have been processed.")).size(), 1);
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[lines.size() - 2].endsWith(QStringLiteral(": Pellax terminates after 1 files.")));
    EXPECT_TRUE(context.lifetime.endRequested());
    EXPECT_FALSE(cycle.Timer1().isActive());
}

// --- Self-restart after a number of files ------------------------------------------------------

TEST_F(PollingHarness, RestartAfterTenListsTenAndRestartsBeforeTheEleventh)
{
    // The one setting limits the listing and sets the restart. The first pass lists ten of the 25
    // and prints them all, with no eleventh file to trigger anything; the second restarts before
    // its first file and leaves 15.
    context.settings.restartAfter = 10;
    for (int i = 0; i < 25; ++i)
        dropJob(QStringLiteral("job%1.tlx").arg(i, 2, 10, QLatin1Char('0')));
    pass();
    EXPECT_EQ(printedNames().size(), 10);
    EXPECT_TRUE(launcher.starts.isEmpty());
    EXPECT_TRUE(cycle.Timer1().isActive());
    EXPECT_EQ(cycle.Timer1().interval(), 100) << "the restart follows quickly, not after the interval";

    pass();
    EXPECT_EQ(printedNames().size(), 10);
    ASSERT_EQ(launcher.starts.size(), 1);
    EXPECT_EQ(launcher.starts[0].program, context.programPath);
    // The count travels to the new copy on its command line, so that its numbering can go on from
    // there.
    EXPECT_EQ(launcher.starts[0].arguments.filter(QStringLiteral("-START=")), QStringList({"-START=10"}));
    EXPECT_EQ(dropFolderNames().size(), 15);
    EXPECT_EQ(logLines().filter(QStringLiteral(": restart, 10 files have been processed.")).size(), 1);
    EXPECT_TRUE(logLines().filter(QStringLiteral("Pellax terminates after")).isEmpty());
    // This copy has handed over and must end, so its timer stays off and the remaining files
    // belong to the new one.
    EXPECT_TRUE(context.settings.quitWhenDone);
    EXPECT_TRUE(context.lifetime.endRequested());
    EXPECT_FALSE(cycle.Timer1().isActive());
}

TEST_F(PollingHarness, ACopyStartedWithACountHandlesItsFirstFileWithoutRestarting)
{
    context.settings.restartAfter = 10;
    // The state of a copy started with -START=10. Its count already stands at the restart limit,
    // but equals the start count, so it has handled nothing itself and must not restart again. Its
    // files are numbered from 11, and three of them make 13.
    context.settings.startCount = context.settings.filesProcessed = 10;
    for (const char* n : {"a.tlx", "b.tlx", "c.tlx"})
        dropJob(QString::fromLatin1(n));
    pass();
    EXPECT_EQ(printedNames().size(), 3);
    EXPECT_TRUE(launcher.starts.isEmpty());
    EXPECT_EQ(context.settings.filesProcessed, 13);
    EXPECT_TRUE(logLines().filter(QStringLiteral("File #11 ")).size() == 1);
}

TEST_F(PollingHarness, NoRestartWithoutProgressWhenTheFirstFileIsInUse)
{
    context.settings.restartAfter = 10;
    context.settings.sortOrder = QLatin1Char('N');
    context.settings.startCount = context.settings.filesProcessed = 10;
    // Sorted by name, the file in use comes first and is skipped without being counted. The count
    // is still 10 at b.tlx, so a restart there would hand over without any progress, and the next
    // copy could do the same.
    QFile held(dropJob(QStringLiteral("a.tlx")));
    ASSERT_TRUE(held.open(QIODevice::Append)); // a writer still has it open
    dropJob(QStringLiteral("b.tlx"));
    pass();

    EXPECT_TRUE(launcher.starts.isEmpty());
    EXPECT_EQ(printedNames(), QStringList({"b.tlx"}));
    EXPECT_EQ(dropFolderNames(), QStringList({"a.tlx"}));
    EXPECT_EQ(logLines().filter(QStringLiteral("*skip*")).size(), 1);
    EXPECT_TRUE(cycle.Timer1().isActive());

    // Once the writer lets go, the skipped file is taken by an ordinary pass, which is why it is
    // printed after b.tlx.
    held.close();
    pass();
    EXPECT_TRUE(launcher.starts.isEmpty());
    EXPECT_EQ(printedNames(), QStringList({"b.tlx", "a.tlx"}));
    EXPECT_TRUE(dropFolderNames().isEmpty());
}

TEST_F(PollingHarness, ANewCopyThatCannotStartLeavesThisOneWorking)
{
    context.settings.restartAfter = 2;
    // Every start of a new copy now fails.
    launcher.result = false;
    for (const char* n : {"a.tlx", "b.tlx", "c.tlx", "d.tlx"})
        dropJob(QString::fromLatin1(n));
    pass(); // lists two
    pass(); // the restart before the third file fails once; the last two are printed all the same
    // Two files follow the failed start, but it is tried once and not again before the fourth
    // file.
    EXPECT_EQ(launcher.starts.size(), 1);
    // No sort order is set in this test, so the names are sorted before they are compared.
    QStringList printed = printedNames();
    printed.sort();
    EXPECT_EQ(printed, QStringList({"a.tlx", "b.tlx", "c.tlx", "d.tlx"}));
    EXPECT_EQ(logLines().filter(QStringLiteral("*restart failed: ")).size(), 1);
    // The agent must not stay marked for quitting after the failure, or it would end with no
    // successor to do the polling.
    EXPECT_FALSE(context.settings.quitWhenDone);
    EXPECT_FALSE(context.lifetime.endRequested());
    EXPECT_TRUE(cycle.Timer1().isActive());
}

// --- Tray during a pass ------------------------------------------------------------------------

TEST_F(PollingHarness, APassThatHandedOnFilesShowsTheBalloonWithTheCount)
{
    dropJob(QStringLiteral("a.tlx"));
    pass();
    EXPECT_EQ(view.balloons, 1);
    // Only the end of the text is compared; the count stands on a line of its own after a carriage
    // return.
    EXPECT_TRUE(view.balloonText.endsWith(QStringLiteral("\r1 files processed.")))
        << view.balloonText.toStdString();
    EXPECT_EQ(view.animationStarts, 1);
    EXPECT_FALSE(view.animating);
}

// --- One agent per input -----------------------------------------------------------------------

// Another agent holds the drop folder: this one does not poll, says so once everywhere an
// operator looks, and takes over at the first pass after the other one let go.
TEST_F(PollingHarness, AStandbyWaitsSilentlyAfterSayingSoOnceAndTakesOver)
{
    dropJob(QStringLiteral("a.tlx"));
    // Held through a pointer so that the lock can be dropped in the middle of the test.
    auto other = std::make_unique<platform::ExclusiveLock>();
    ASSERT_EQ(other->tryFolder(drop.path()), platform::ExclusiveLock::Outcome::Taken);
    const QString waiting =
        QStringLiteral("Another Pellax is polling ") + drop.dir() + QStringLiteral("; waiting");

    pass();
    pass();
    EXPECT_TRUE(cycle.standby());
    EXPECT_TRUE(printedNames().isEmpty());
    EXPECT_EQ(dropFolderNames(), QStringList({"a.tlx"}));
    EXPECT_EQ(view.status, waiting);
    EXPECT_EQ(messages.notes, QStringList({waiting}));
    EXPECT_EQ(logLines().filter(waiting).size(), 1);
    // Standing by is still polling: without a running timer the agent would never notice that the
    // folder is free.
    EXPECT_TRUE(cycle.Timer1().isActive());
    EXPECT_EQ(cycle.Timer1().interval(), 2000) << "it looks again after one poll interval";

    other.reset(); // the other agent ends or dies
    pass();
    EXPECT_FALSE(cycle.standby());
    // The pass that takes over also does the work; the job that waited is printed without another
    // tick.
    EXPECT_EQ(printedNames(), QStringList({"a.tlx"}));
    EXPECT_EQ(logLines().filter(QStringLiteral(": Pellax takes over polling ") + drop.dir()).size(), 1);

    // Now this agent holds the folder: a third one is turned away.
    platform::ExclusiveLock third;
    // Tried after the pass has returned, so the agent keeps its lock between passes and not just
    // during one.
    EXPECT_EQ(third.tryFolder(drop.path()), platform::ExclusiveLock::Outcome::HeldByAnother);
}
