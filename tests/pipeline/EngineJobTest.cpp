// Engine jobs: what becomes of the file, its copies and the count, and the file's log line.
#include "PipelineFixture.h"

#include "AgentError.h"
#include "log/Trace.h"

#include <QFileInfo>
#include <fcntl.h>
#include <unistd.h>

namespace {

// One scripted job and what must be true after a single ProcessFile call. The rows are positional
// initialisers, so a new field has to go into each row at the same place.
struct EngineOutcome {
    const char* title;
    const char* job; // the job file's content: directives for the scripted engine
    bool withErrorDir;
    ProcessResult result;
    // False in each row of the table: whether the job succeeds, fails or asks for a restart, the
    // input file is gone afterwards.
    bool staysInInput;
    // A missing output moves the copy from backup to errors, provided there is an error folder.
    // With none set, the backup copy is made after all. A plain negative result leaves a copy in
    // both.
    bool backupCopy;
    bool errorCopy;
    // True in each row, so a failed job counts just as a good one does. The test starts at 41 and
    // expects 42.
    bool counted;
    // Appended to lineStart(), so it carries regular expression escapes. "0[.,]\d" takes either
    // decimal sign and demands less than one second. "<OUTB>" becomes the output folder, escaped
    // for the pattern.
    const char* lineEnd; // the rest of the file's first log line, a pattern
};

// <OUT> in a job stands for the test's output folder.
const EngineOutcome engineOutcomes[] = {
    {"done", "#status: 0\n", true, ProcessResult::GoOn, false, true, false, true, "\\*0[.,]\\ds$"},
    {"other status counts as done", "#status: 7\n", true, ProcessResult::GoOn, false, true, false, true,
     "\\[Stat=7\\]\\*0[.,]\\ds$"},
    {"announced output created", "<pdf-output=<OUT>/a.pdf>\n#create-output\n", true, ProcessResult::GoOn,
     false, true, false, true, "\\*0[.,]\\ds$"},
    {"announced output missing", "x\n<PDF-OUTPUT=<OUT>/Missing.pdf>\n", true, ProcessResult::GoOn, false,
     false, true, true, "\\*0[.,]\\ds Missing PDF-OUTPUT \"<OUTB>/Missing\\.pdf\"$"},
    {"output missing, no error folder", "<pdf-output=<OUT>/m.pdf>\n", false, ProcessResult::GoOn, false, true,
     false, true, "\\*0[.,]\\ds Missing PDF-OUTPUT \".*m\\.pdf\"$"},
    {"engine answers 99 itself, no tag", "#status: 99\n", true, ProcessResult::GoOn, false, false, true, true,
     "\\*0[.,]\\ds Missing PDF-OUTPUT \"\"$"},
    {"negative result", "#result: -5\n", true, ProcessResult::GoOn, false, true, true, true,
     " \\* ERROR \\d\\d:\\d\\d:\\d\\d\\* $"},
    {"out of memory", "#result: -12\n", true, ProcessResult::FreshStartNeeded, false, true, false, true,
     " \\*ERROR \\d\\d:\\d\\d:\\d\\d\\* $"},
    {"re-run left no trace file", "#result: -5\n#no-trace-file\n", true, ProcessResult::FreshStartNeeded,
     false, true, false, true, " \\* ERROR \\d\\d:\\d\\d:\\d\\d\\* $"},
};

class EngineOutcomeTest : public PipelineFixture, public ::testing::WithParamInterface<EngineOutcome> {};

// Runs one row through the whole pipeline, then checks the traces it leaves: return value, input
// file, both copies, counter, view and first log line.
TEST_P(EngineOutcomeTest, FileCopiesCountAndLine)
{
    const EngineOutcome& row = GetParam();
    keepEngineResident();
    if (!row.withErrorDir)
        context.settings.errorDir.clear();
    // A start other than 0 shows that the file's number is the counter plus one: the log line must
    // say 42, and so must the counter afterwards.
    context.settings.filesProcessed = 41;
    const QString out = folder.file(QStringLiteral("out"));
    // The folder itself must exist, so that in the "missing" rows it is the PDF that is absent and
    // not the place for it.
    QDir().mkpath(out);
    // The job gets the plain path. The pattern further down gets the same path escaped, because a
    // dot in it would otherwise match any character.
    const QString job = QString::fromLatin1(row.job).replace(QStringLiteral("<OUT>"), out);
    const QString path = writeInput(QStringLiteral("job.tlx"), job.toUtf8());

    const ProcessResult result = pipeline().ProcessFile(SpoolPath(path));

    EXPECT_EQ(result, row.result);
    EXPECT_EQ(QFileInfo::exists(path), row.staysInInput);
    EXPECT_EQ(inBackup(QStringLiteral("job.tlx")), row.backupCopy);
    EXPECT_EQ(inErrors(QStringLiteral("job.tlx")), row.errorCopy);
    EXPECT_EQ(context.settings.filesProcessed, row.counted ? 42 : 41);
    if (row.counted) {
        EXPECT_EQ(view.files, 42);
    }
    // Whatever status text was shown during the job must have been taken back by its end, on
    // failures too.
    EXPECT_TRUE(view.statusFileText.isEmpty());

    const QStringList lines = logLines();
    // Has to stop the test: first() on an empty list is undefined.
    ASSERT_FALSE(lines.isEmpty());
    QString end = QString::fromLatin1(row.lineEnd);
    end.replace(QStringLiteral("<OUTB>"), QRegularExpression::escape(out));
    // Covers the first line alone. Rows with a negative result may write more lines after it,
    // which have tests of their own below.
    const QRegularExpression line(lineStart(42, QStringLiteral("job.tlx")) + end);
    EXPECT_TRUE(line.match(lines.first()).hasMatch()) << qPrintable(lines.first());
}

// Test names may hold letters, digits and underscores, so each other character of the title
// becomes "_". "output missing, no error folder" turns into "output_missing__no_error_folder", the
// comma and the blank giving one each. Two titles that differ in punctuation alone would clash.
INSTANTIATE_TEST_SUITE_P(Rows, EngineOutcomeTest, ::testing::ValuesIn(engineOutcomes), [](const auto& info) {
    std::string name;
    // The cast matters: std::isalnum is undefined for a negative char other than EOF.
    for (const char* c = info.param.title; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
});

using EngineJobTest = PipelineFixture;

// The path is never written to the disk. The line still shows #1, the number the file would have
// had, while the counter stays at 0, so the next file gets #1 again.
TEST_F(EngineJobTest, FileGoneBeforeAnythingIsNotCounted)
{
    const ProcessResult result = pipeline().ProcessFile(SpoolPath(input(QStringLiteral("gone.tlx"))));
    EXPECT_EQ(result, ProcessResult::GoOn);
    EXPECT_EQ(context.settings.filesProcessed, 0);
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[^:]+ \\d\\d:\\d\\d:\\d\\d: File #1 gone\\.tlx \\*deleted\\*$"))
            .match(lines.first())
            .hasMatch())
        << qPrintable(lines.first());
    EXPECT_EQ(callsStartingWith(QStringLiteral("printFileStat")), 0);
}

// Read as a separator, the backslash would turn "..\victim.tlx" into the file one level above the
// input folder. A real file is put there as bait, and both files must survive.
TEST_F(EngineJobTest, NameWithABackslashNeverReachesAFileOutsideTheFolder)
{
    const QString outside = folder.write(QStringLiteral("victim.tlx"), "#status: 0\n");
    // On Linux a backslash is an ordinary character in a file name, so this creates one oddly
    // named file inside the input folder.
    const QString path = writeInput(QStringLiteral("..\\victim.tlx"), "#status: 0\n");
    // Makes sure the name was taken literally. Had it been converted on the way, the checks below
    // would prove nothing.
    ASSERT_TRUE(QFileInfo::exists(path));

    // As the listing hands it over: the folder, and the name as the file system holds it.
    const SpoolPath listed = SpoolPath(context.settings.inputDir).child(QStringLiteral("..\\victim.tlx"));
    EXPECT_EQ(pipeline().ProcessFile(listed), ProcessResult::GoOn);

    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(inBackup(QStringLiteral("victim.tlx")));
    // A skipped file is neither counted nor given to the engine, yet it gets its log line with the
    // reason.
    EXPECT_EQ(context.settings.filesProcessed, 0);
    EXPECT_EQ(callsStartingWith(QStringLiteral("printFileStat")), 0);
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(
        lines.first().endsWith(QStringLiteral("File #1 ..\\victim.tlx *skip: the name holds a backslash*")))
        << qPrintable(lines.first());
}

// A missing library is no fault of the job, so the file stays for a later attempt and is not
// counted. The operator's message and the log line both name the configured path.
TEST_F(EngineJobTest, EngineThatCannotBeLoadedLeavesTheFile)
{
    context.settings.engineDll = folder.file(QStringLiteral("nowhere/libTolvex.so"));
    const QString path = writeInput(QStringLiteral("a.tlx"), "#status: 0\n");

    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(path)), ProcessResult::GoOn);

    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(context.settings.filesProcessed, 0);
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_EQ(messages.texts.first(),
              context.settings.engineDll + QStringLiteral(" can't be located in the path"));
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral(") *") + context.settings.engineDll +
                                       QStringLiteral(" can't be located*")))
        << qPrintable(lines.first());
}

// One way for the engine library to fail, with the wording expected in the two places it is
// reported.
struct MissingEngineCase {
    const char* title;
    const char* engine;  // relative to the test folder, or absolute
    // Compared as a prefix, since two of the three texts go on with details that differ between
    // machines.
    const char* message; // after the library's name
    // Compared with the end of the line, so it includes the closing "*".
    const char* line;    // the file's outcome, after the library's name
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failing case would be shown as raw bytes.
void PrintTo(const MissingEngineCase& c, std::ostream* os)
{
    *os << c.title;
}

class MissingEngineTest : public PipelineFixture, public ::testing::WithParamInterface<MissingEngineCase> {};

// An engine that does not load is told apart (not there, no engine, not loadable), said to the
// operator once for the series and not on every job, and a load that works ends the series.
TEST_P(MissingEngineTest, IsSaidOncePerSeriesWithItsReason)
{
    const MissingEngineCase& c = GetParam();
    // Written in each case, though just "not_a_library" points to it.
    folder.write(QStringLiteral("no-library.so"), "this is text, not a library\n");
    const QString engine = QString::fromLatin1(c.engine);
    // An absolute path is taken as it is. Anything else is placed under the test folder.
    context.settings.engineDll = engine.startsWith(QLatin1Char('/')) ? engine : folder.file(engine);
    // Two jobs make the shortest series in which a repeated message would show.
    for (const char* name : {"a.tlx", "b.tlx"}) {
        const QString path = writeInput(QString::fromLatin1(name), "#status: 0\n");
        EXPECT_EQ(pipeline().ProcessFile(SpoolPath(path)), ProcessResult::GoOn);
        EXPECT_TRUE(QFileInfo::exists(path));
    }
    // Two failures, one message. The log is different: below, both files have a line with the
    // reason.
    ASSERT_EQ(messages.texts.size(), 1) << qPrintable(messages.texts.join(QLatin1Char('\n')));
    EXPECT_TRUE(
        messages.texts.first().startsWith(context.settings.engineDll + QString::fromLatin1(c.message)))
        << qPrintable(messages.texts.first());
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 2);
    for (const QString& line : lines)
        EXPECT_TRUE(
            line.endsWith(QStringLiteral(") *") + context.settings.engineDll + QString::fromLatin1(c.line)))
            << qPrintable(line);

    // Ends the series with a library that does load, by changing the setting on the running
    // pipeline.
    context.settings.engineDll = QStringLiteral(PELLAX_BIN_DIR "/libscripted.so");
    // Uses the a.tlx left in the input folder by the failed attempt, so nothing has to be written
    // again.
    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(input(QStringLiteral("a.tlx")))), ProcessResult::GoOn);
    EXPECT_EQ(context.settings.filesProcessed, 1);
    // Drops the two lines of the failed jobs. What remains is the line of the job that worked and
    // the one saying that the engine is loaded.
    const QStringList after = logLines().mid(2);
    ASSERT_EQ(after.size(), 2) << qPrintable(after.join(QLatin1Char('\n')));
    // Still #1, as neither failed attempt moved the counter.
    EXPECT_TRUE(after[0].contains(QStringLiteral(": File #1 a.tlx ")));
    EXPECT_TRUE(after[1].endsWith(QStringLiteral(" is loaded."))) << qPrintable(after[1]);
    // The recovery goes to the operator as a note, apart from the messages, and once.
    EXPECT_EQ(messages.notes.size(), 1);
}

// "no_engine" needs a real shared library that loads but lacks the engine's functions, and it has
// to lie at exactly this path on the test machine. The titles serve as test names unchanged, so
// they must keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Kinds, MissingEngineTest,
    ::testing::Values(MissingEngineCase{"not_there", "nowhere/libTolvex.so", " can't be located in the path",
                                        " can't be located*"},
                      MissingEngineCase{"no_engine", "/lib/x86_64-linux-gnu/libz.so.1", " was found as ",
                                        " is no engine library*"},
                      MissingEngineCase{"not_a_library", "no-library.so",
                                        " was found but cannot be loaded: ", " cannot be loaded*"}),
    [](const ::testing::TestParamInfo<MissingEngineCase>& row) { return std::string(row.param.title); });

// Status 18 means busy here. The script answers 18 three times and then 0, which makes four calls:
// the first and three retries, logged on the file's own line as "-1-2-3".
TEST_F(EngineJobTest, BusyEngineIsAskedAgainEverySecond)
{
    const QString path = writeInput(QStringLiteral("busy.tlx"), "#status: 18 18 18 0\n");

    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(path)), ProcessResult::GoOn);

    EXPECT_EQ(callsStartingWith(QStringLiteral("printFileStat")), 4);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(inBackup(QStringLiteral("busy.tlx")));
    EXPECT_EQ(context.settings.filesProcessed, 1);
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(
        QRegularExpression(lineStart(1, QStringLiteral("busy.tlx")) + QStringLiteral("-1-2-3\\*0[.,]\\ds$"))
            .match(lines.first())
            .hasMatch())
        << qPrintable(lines.first());
}

// Closing while the engine is busy gives the job up after one call. The file is left in place,
// uncounted and uncopied, so it can be taken up again later.
TEST_F(EngineJobTest, CloseEndsBusyRetriesAndTheFileWaits)
{
    const QString path = writeInput(QStringLiteral("busy.tlx"), "#status: 18\n");
    // The pipeline calls this hook while it works, which lets a test act in the middle of
    // ProcessFile. Here it plays the user closing the agent.
    context.pumpEvents = [this] { context.poll.closing = true; };

    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(path)), ProcessResult::GoOn);

    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(inBackup(QStringLiteral("busy.tlx")));
    EXPECT_EQ(context.settings.filesProcessed, 0);
    EXPECT_EQ(callsStartingWith(QStringLiteral("printFileStat")), 1);
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral(") *skip*"))) << qPrintable(lines.first());
}

// After a negative result the engine is released and loaded again before ProcessFile returns, so
// the next job meets a fresh library.
TEST_F(EngineJobTest, NegativeResultUnloadsAndReloadsTheEngine)
{
    const QString path = writeInput(QStringLiteral("bad.tlx"), "#result: -5\n");

    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(path)), ProcessResult::GoOn);

    const QStringList calls = engineCalls();
    // Loaded for the job, released after the failure, loaded again.
    EXPECT_EQ(calls.count(QStringLiteral("loaded")), 2) << qPrintable(calls.join(QLatin1Char('|')));
    EXPECT_EQ(calls.count(QStringLiteral("unloaded")), 1);
    // Two loads and one unload leave the library held, and the handle must agree with that.
    EXPECT_TRUE(engine().handleHeld());
    const QStringList lines = logLines();
    // A minimum, since a rerun may add lines. The order is fixed: the file's line, the engine's
    // error, then the reload.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.at(1), QStringLiteral("Windows: \"EEngineError\": \"printFileStat returned -5\" "));
    EXPECT_TRUE(lines.at(2).endsWith(QStringLiteral(": --- unload/reload of Lumeth")))
        << qPrintable(lines.at(2));
}

// The debug rerun puts its trace file beside the log. With no log there is no place for it, so the
// engine is asked once and the job goes straight to the error folder.
TEST_F(EngineJobTest, WithoutLogFileTheReloadIsNotLoggedAndThereIsNoRerun)
{
    context.settings.logFile.clear();
    // Clearing the setting is not enough: the log object keeps a file name of its own.
    context.log.setLogFile(QString());
    const QString path = writeInput(QStringLiteral("bad.tlx"), "#result: -5\n");

    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(path)), ProcessResult::GoOn);

    EXPECT_EQ(callsStartingWith(QStringLiteral("vDebug")), 0);
    EXPECT_EQ(callsStartingWith(QStringLiteral("printFileStat")), 1);
    EXPECT_TRUE(inErrors(QStringLiteral("bad.tlx")));
    EXPECT_EQ(context.settings.filesProcessed, 1);
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("logs/agent.log"))));
}

// An engine version and whether a failed job is run a second time with the trace on.
struct VersionGate {
    const char* version;
    bool rerun;
};

class DebugRerunGateTest : public PipelineFixture, public ::testing::WithParamInterface<VersionGate> {};

// The error copy is made and the input file removed in both cases. The version decides just about
// the rerun.
TEST_P(DebugRerunGateTest, RerunOnlyFrom1010a)
{
    // Must come before ProcessFile, because the engine is loaded during that call and its version
    // then decides about the rerun.
    qputenv("PELLAX_SCRIPTED_VERSION", GetParam().version);
    const QString path = writeInput(QStringLiteral("JOB.1.TLX"), "#result: -5\n");

    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(path)), ProcessResult::GoOn);

    const QString text = logText();
    EXPECT_EQ(text.contains(QStringLiteral("*DEBUG MODE*")), GetParam().rerun) << qPrintable(text);
    // With a rerun there are two calls, the failed one and the one under trace.
    EXPECT_EQ(callsStartingWith(QStringLiteral("printFileStat")), GetParam().rerun ? 2 : 1);
    EXPECT_TRUE(inErrors(QStringLiteral("JOB.1.TLX")));
    EXPECT_FALSE(QFileInfo::exists(path));
    if (!GetParam().rerun)
        return;

    // The trace file lies beside the log: name with "." turned to "_", time, ".csl".
    const QString expectedFolder = folder.file(QStringLiteral("logs/"));
    const QString traceName = pipeline().debugFileName();
    // "JOB.1.TLX" failing at 12:34:56 gives "JOB_1_TLX_12_34_56.csl". The dots of the job's name
    // are replaced, the one before "csl" is not.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(expectedFolder) +
                                   QStringLiteral("JOB_1_TLX_\\d\\d_\\d\\d_\\d\\d\\.csl$"))
                    .match(traceName)
                    .hasMatch())
        << qPrintable(traceName);
    // Looked for in the raw text and not in the split lines, so that the "\r\n" is checked as
    // well.
    EXPECT_TRUE(text.contains(QStringLiteral("          *DEBUG MODE* (") + traceName +
                              QStringLiteral(") #DEBUG is started# \r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("          #Debug file \"") + traceName +
                              QStringLiteral("\" is OK#\r\n")));
    EXPECT_EQ(callsStartingWith(QStringLiteral("vDebug 1 ") +
                                QFileInfo(folder.file(QStringLiteral("logs"))).absoluteFilePath()),
              1);
    // The trace is switched off again after the rerun. Left on, it would also record the jobs that
    // follow.
    EXPECT_EQ(callsStartingWith(QStringLiteral("vDebug 0")), 1);
}

// A job named as long as a file name may be: its trace file's name, longer by the time and
// ".csl", is cut to a name the file system takes, so the rerun gets its trace file instead of
// a restart of the agent for a trace file that could never be made.
TEST_F(EngineJobTest, TheTraceFileOfAJobWithTheLongestNameIsMade)
{
    // 251 letters and ".TLX" make 255 characters. With "_hh_mm_ss" and ".csl" the trace name would
    // reach 268, which is 13 over the limit.
    const QString name = QString(251, QLatin1Char('L')) + QStringLiteral(".TLX");
    const QString path = writeInput(name, "#result: -5\n");

    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(path)), ProcessResult::GoOn);

    const QString traceName = pipeline().debugFileName();
    EXPECT_TRUE(QFileInfo::exists(traceName)) << qPrintable(traceName);
    // Measured in encoded bytes, because the file system's limit counts bytes and not characters.
    EXPECT_LE(QFile::encodeName(QFileInfo(traceName).fileName()).size(), 255);
    // The cut has to come out of the job's part of the name, leaving the extension whole.
    EXPECT_TRUE(traceName.endsWith(QStringLiteral(".csl")));
    EXPECT_TRUE(logText().contains(QStringLiteral("\" is OK#\r\n")));
}

// "10.09z" lies just below the limit of 10.10a. "9.99" shows that the number before the dot is
// compared as a number: as text, "9" would sort after "10".
INSTANTIATE_TEST_SUITE_P(Versions, DebugRerunGateTest,
                         ::testing::Values(VersionGate{"10.10a", true}, VersionGate{"10.20a", true},
                                           VersionGate{"10.09z", false}, VersionGate{"9.99", false},
                                           VersionGate{"1.0", false}));

// The engine accepts the trace but writes no file. The log then tells whether the folder at least
// exists, which separates a wrong path from an engine that did not write, and the caller is asked
// for a fresh start.
TEST_F(EngineJobTest, RerunWithoutTraceFileReportsTheFolderAndAsksForRestart)
{
    keepEngineResident();
    const QString path = writeInput(QStringLiteral("t.tlx"), "#result: -5\n#no-trace-file\n");

    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(path)), ProcessResult::FreshStartNeeded);

    const QString text = logText();
    EXPECT_TRUE(text.contains(QStringLiteral("\" does not exist#\r\n"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("          Folder \"") + folder.file(QStringLiteral("logs")) +
                              QStringLiteral("\" exists.\r\n")))
        << qPrintable(text);
    // Finished at once: the trace is not switched off and no error copy is made.
    EXPECT_EQ(callsStartingWith(QStringLiteral("vDebug 0")), 0);
    EXPECT_FALSE(inErrors(QStringLiteral("t.tlx")));
    EXPECT_TRUE(inBackup(QStringLiteral("t.tlx")));
    EXPECT_EQ(context.settings.filesProcessed, 1);
}

// The first call fails with -5, and the rerun returns 0 with status 3. Success on the second try
// does not undo the failure: the file still gets its error copy beside the backup copy.
TEST_F(EngineJobTest, RerunThatAnswersEndsItsLineSoTheNextFileStartsItsOwn)
{
    const QString first = writeInput(QStringLiteral("a.tlx"), "#result: -5\n#rerun-result: 0\n#status: 3\n");
    const QString second = writeInput(QStringLiteral("b.tlx"), "#status: 0\n");

    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(first)), ProcessResult::GoOn);
    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(second)), ProcessResult::GoOn);

    EXPECT_EQ(callsStartingWith(QStringLiteral("vDebug 0")), 1);
    EXPECT_TRUE(inErrors(QStringLiteral("a.tlx")));
    EXPECT_TRUE(inBackup(QStringLiteral("a.tlx")));
    EXPECT_EQ(context.settings.filesProcessed, 2);
    const QStringList lines = logLines();
    // The "$" right after the status shows that the line was closed. Left open, the start of b.tlx
    // would be glued to it and the next check would fail too.
    EXPECT_TRUE(anyLineMatches(
        lines,
        QStringLiteral("^[^:]+ \\d\\d:\\d\\d:\\d\\d:           \\*call printFileStat\\* \\[Stat=3\\]$")))
        << qPrintable(lines.join(QLatin1Char('\n')));
    EXPECT_TRUE(
        anyLineMatches(lines, lineStart(2, QStringLiteral("b.tlx")) + QStringLiteral("\\*0[.,]\\ds$")))
        << qPrintable(lines.join(QLatin1Char('\n')));
}

// The refusal cancels the rerun, so printFileStat is called once. The exception leaves ProcessFile
// only after the file has been copied to backup, removed and counted, so the same job cannot come
// round again.
TEST_F(EngineJobTest, EngineThatRefusesItsTraceAsksForAnUpgrade)
{
    keepEngineResident();
    const QString path = writeInput(QStringLiteral("old.tlx"), "#result: -5\n#vdebug-result: -3\n");

    // Switching the refused trace off fails as well: that failure is not handled again, but
    // the file is finished first.
    EXPECT_THROW(pipeline().ProcessFile(SpoolPath(path)), AgentError);

    const QStringList lines = logLines();
    ASSERT_GE(lines.size(), 4);
    EXPECT_TRUE(lines.at(3).startsWith(QStringLiteral("          *DEBUG MODE* (")))
        << qPrintable(lines.at(3));
    EXPECT_TRUE(lines.at(3).endsWith(
        QStringLiteral(": upgrade the Lumeth version (10.10a at least) to create a debug file")))
        << qPrintable(lines.at(3));
    EXPECT_FALSE(engine().vDebugAvailable());
    EXPECT_EQ(callsStartingWith(QStringLiteral("printFileStat")), 1);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(inBackup(QStringLiteral("old.tlx")));
    // Unlike an ordinary negative result, this way out makes no error copy.
    EXPECT_FALSE(inErrors(QStringLiteral("old.tlx")));
    EXPECT_EQ(context.settings.filesProcessed, 1);
    EXPECT_TRUE(view.statusFileText.isEmpty());
}

// The same held file twice: with the check on it is left alone, with the check off it is printed
// in spite of the writer.
TEST_F(EngineJobTest, InUseFileIsSkippedOrTakenWithNoCheck)
{
    for (const bool check : {true, false}) {
        SCOPED_TRACE(check ? "check on" : "-NOCHECK");
        context.settings.checkEnabled = check;
        // Both passes share one fixture, so the counter and the log are put back by hand.
        // Otherwise the second pass would find an extra line in the log.
        context.settings.filesProcessed = 0;
        const QString path = writeInput(QStringLiteral("held.tlx"), "#status: 0\n");
        QFile::remove(folder.file(QStringLiteral("logs/agent.log")));
        WriterProcess writer(path);
        // The job must not start until the other side really holds the file, or it would be seen
        // as free.
        ASSERT_TRUE(writer.ready());

        EXPECT_EQ(pipeline().ProcessFile(SpoolPath(path)), ProcessResult::GoOn);

        const QStringList lines = logLines();
        ASSERT_EQ(lines.size(), 1);
        const QString end = check
                                ? QStringLiteral("\\*file in use\\* \\*skip\\*$")
                                : QStringLiteral("\\*file in use\\* // file seems to be in use \\(processed "
                                                 "anyway\\)\\*0[.,]\\ds$");
        EXPECT_TRUE(QRegularExpression(lineStart(1, QStringLiteral("held.tlx")) + end)
                        .match(lines.first())
                        .hasMatch())
            << qPrintable(lines.first());
        EXPECT_EQ(QFileInfo::exists(path), check);
        EXPECT_EQ(context.settings.filesProcessed, check ? 0 : 1);
        EXPECT_EQ(callsStartingWith(QStringLiteral("printFileStat")), check ? 0 : 1);
        // Searched in the history, since the current text is gone by the time ProcessFile returns.
        // Both passes announce the wait.
        EXPECT_TRUE(view.statusFileHistory.contains(QStringLiteral("*WAIT FOR* held.tlx")));
    }
}

// The file is there when ProcessFile begins and vanishes at the first pumped events, before the
// in-use test. That is treated like a file that was never there: "*deleted*" and no count.
TEST_F(EngineJobTest, FileTakenAwayBeforeTheInUseTestIsNotCounted)
{
    const QString path = writeInput(QStringLiteral("a.tlx"), "#status: 0\n");
    context.pumpEvents = [&path] { QFile::remove(path); };

    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(path)), ProcessResult::GoOn);

    EXPECT_EQ(context.settings.filesProcessed, 0);
    EXPECT_EQ(callsStartingWith(QStringLiteral("printFileStat")), 0);
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(QRegularExpression(lineStart(1, QStringLiteral("a.tlx")) + QStringLiteral("\\*deleted\\*$"))
                    .match(lines.first())
                    .hasMatch())
        << qPrintable(lines.first());
}

// The counterpart of the test above. Here the file vanishes after it was found in use, and this
// time it does count, although the engine never sees it.
TEST_F(EngineJobTest, FileTakenAwayDuringTheInUseWaitIsCounted)
{
    context.settings.checkEnabled = false;
    const QString path = writeInput(QStringLiteral("a.tlx"), "#status: 0\n");
    // Held by pointer so that the hook can end the writer in the middle of the wait.
    auto writer = std::make_unique<WriterProcess>(path);
    ASSERT_TRUE(writer->ready());
    // The writer lets go of the file and it is taken away while the agent waits.
    context.pumpEvents = [&] {
        // Events are pumped at other moments too, so the hook waits for the status text. Testing
        // the pointer makes it act once.
        if (view.statusFileText.startsWith(QStringLiteral("*WAIT FOR*")) && writer) {
            writer.reset();
            QFile::remove(path);
        }
    };

    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(path)), ProcessResult::GoOn);

    EXPECT_EQ(context.settings.filesProcessed, 1);
    EXPECT_FALSE(inBackup(QStringLiteral("a.tlx")));
    EXPECT_EQ(callsStartingWith(QStringLiteral("printFileStat")), 0);
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(QRegularExpression(lineStart(1, QStringLiteral("a.tlx")) +
                                   QStringLiteral("\\*file in use\\* \\*deleted\\*$"))
                    .match(lines.first())
                    .hasMatch())
        << qPrintable(lines.first());
}

// The job takes 1.2 seconds, long enough for the time-out to strike at least once. It is a notice
// and not an abort: the job finishes and is counted.
TEST_F(EngineJobTest, TimeOutTicksWhileTheEngineWorks)
{
    context.settings.engineTimeout = 100;
    const QString path = writeInput(QStringLiteral("slow.tlx"), "#sleep-ms: 1200\n#status: 0\n");

    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(path)), ProcessResult::GoOn);

    const QStringList lines = logLines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(QRegularExpression(lineStart(1, QStringLiteral("slow.tlx")) +
                                   QStringLiteral(" \\*time-out \\d\\d:\\d\\d:\\d\\d\\*$"))
                    .match(lines.first())
                    .hasMatch())
        << qPrintable(lines.first());
    // The time-out mark ends the file's first line, so the elapsed time stands on a line of its
    // own at the end of the log.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\*\\d+[.,]\\ds$")).match(lines.last()).hasMatch())
        << qPrintable(lines.last());
    // A timer left running would go on writing time-outs with no job at work.
    EXPECT_FALSE(engine().Timer_Tolvex().isActive());
    EXPECT_EQ(context.settings.filesProcessed, 1);
}

// The reverse of the normal case, where the library stays loaded between jobs.
TEST_F(EngineJobTest, UnloadAfterEachReleasesTheEngine)
{
    context.settings.unloadAfterEach = true;
    const QString path = writeInput(QStringLiteral("a.tlx"), "#status: 0\n");

    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(path)), ProcessResult::GoOn);

    EXPECT_FALSE(engine().handleHeld());
    EXPECT_EQ(engineCalls().count(QStringLiteral("unloaded")), 1);
}

// A failed copy does not hold the job back: the input file is still removed and counted, and the
// second log line is the record of the failure.
TEST_F(EngineJobTest, FailedBackupCopyIsLoggedAndTheFileStillFinishes)
{
    context.settings.backupDir = backslashed(folder.file(QStringLiteral("no-such-folder/")));
    const QString path = writeInput(QStringLiteral("a.tlx"), "#status: 0\n");

    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(path)), ProcessResult::GoOn);

    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(context.settings.filesProcessed, 1);
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 2);
    // The folder was set with backslashes, but the log names the real path with forward slashes.
    // The final "*" closes the message and is no part of the name.
    EXPECT_TRUE(lines.at(1).endsWith(QStringLiteral(": *copy failed: ") +
                                     folder.file(QStringLiteral("no-such-folder/a.tlx*"))))
        << qPrintable(lines.at(1));
}

TEST_F(EngineJobTest, BackupCopyReplacesAnOlderCopyWhole)
{
    // Far longer than the new job, so a copy written over the old one without cutting it would
    // leave a tail of "o".
    folder.write(QStringLiteral("backup/a.tlx"), QByteArray(100000, 'o'));
    const QByteArray job = "#status: 0\nnew content\n";
    const QString path = writeInput(QStringLiteral("a.tlx"), job);

    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(path)), ProcessResult::GoOn);

    EXPECT_EQ(folder.read(QStringLiteral("backup/a.tlx")), job);
    // Nothing but the copy is left in the backup folder (no temporary file).
    EXPECT_EQ(QDir(folder.file(QStringLiteral("backup"))).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(EngineJobTest, DebugSwitchesTheEngineTraceOnBeforeEachAttempt)
{
    // With the trace on and an engine that has the trace, each attempt switches it on first.
    context.settings.debug = true;
    // Two switches are needed, the setting and the trace itself. The second is reached through the
    // class and not the fixture, so it is turned off again before the checks.
    Trace::enable(true);
    const QString path = writeInput(QStringLiteral("a.tlx"), "#status: 0\n");
    EXPECT_EQ(pipeline().ProcessFile(SpoolPath(path)), ProcessResult::GoOn);
    Trace::enable(false);
    // The two blanks enclose an empty file name: unlike the debug rerun, this trace is switched on
    // without naming a file.
    EXPECT_EQ(callsStartingWith(QStringLiteral("vDebug 1  result=0")), 1)
        << qPrintable(engineCalls().join('|'));
}

} // namespace

// A name that is no valid text (Latin-1 from an old client) is the file system's own bytes all
// the way: seen in use while a writer holds it, then printed, copied and removed under them.
TEST_F(EngineJobTest, NameThatIsNoValidTextIsWaitedForPrintedCopiedAndRemoved)
{
    // In UTF-8 the byte E9 opens a sequence of three, and the dot after it breaks that off. A trip
    // through QString would lose the byte, so the name stays a QByteArray.
    const QByteArray name("caf\xE9.tlx");
    const SpoolPath job = SpoolPath(context.settings.inputDir).child(name);
    // Opened with the system call, because the name must reach the disk byte for byte. The
    // descriptor stays open and plays the writer. O_CLOEXEC keeps a child process from holding the
    // file after the close.
    const int writer = ::open(job.bytes().constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "#status: 0\n", 11), 11);

    // First round, with the writer still there: the file is skipped, stays where it is and is not
    // counted.
    EXPECT_EQ(pipeline().ProcessFile(job), ProcessResult::GoOn);
    EXPECT_EQ(::access(job.bytes().constData(), F_OK), 0);
    EXPECT_EQ(context.settings.filesProcessed, 0);
    ::close(writer);
    // Second round, after the close: the same path object now leads to the print, the copy and the
    // removal.
    EXPECT_EQ(pipeline().ProcessFile(job), ProcessResult::GoOn);

    EXPECT_NE(::access(job.bytes().constData(), F_OK), 0);
    EXPECT_EQ(context.settings.filesProcessed, 1);
    const QByteArray backup = SpoolPath(context.settings.backupDir).child(name).bytes();
    EXPECT_EQ(::access(backup.constData(), F_OK), 0);
    EXPECT_EQ(callsStartingWith(QStringLiteral("printFileStat")), 1);
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 2) << qPrintable(lines.join(QLatin1Char('\n')));
    // The log and the status show the bad byte as the four characters \xE9, so the line stays
    // readable text.
    EXPECT_TRUE(QRegularExpression(lineStart(1, QStringLiteral("caf\\xE9.tlx")) +
                                   QStringLiteral("\\*file in use\\* \\*skip\\*$"))
                    .match(lines.first())
                    .hasMatch())
        << qPrintable(lines.first());
    EXPECT_TRUE(view.statusFileHistory.contains(QStringLiteral("caf\\xE9.tlx")));
}
