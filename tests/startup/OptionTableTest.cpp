// The option walk as the operator meets it: one table of command lines and what each leaves in
// the settings, the window and the messages.
#include "StartUpRun.h"
#include "TempFolder.h"
#include "TestName.h"

#include <QDir>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QString rootMessage = QStringLiteral(
    "There is no input directory (-DIR).\n\nPellax does not allow spooling from the local root directory.");

// "{folder}" in a row's words stands for the row's own test folder; a check that needs the
// folder takes it as its second argument.
const QString folderWord = QStringLiteral("{folder}");

// One row of a table: the words to start with and a check on the finished run. Both constructors
// end in the same two-argument Check, so OptionRow can call every row in one way.
struct OptionCase {
    using Check = std::function<void(const StartUpRun&, const QString& folder)>;

    // For checks that do not need the folder. A std::function accepts only what it can call, so a
    // lambda's number of parameters picks the constructor.
    OptionCase(const char* name, QStringList words, std::function<void(const StartUpRun&)> check)
        : name(name), words(std::move(words)),
          check([check](const StartUpRun& r, const QString&) { check(r); })
    {
    }
    OptionCase(const char* name, QStringList words, Check check)
        : name(name), words(std::move(words)), check(std::move(check))
    {
    }

    // Free text with blanks and signs; rowName turns it into a test name.
    const char* name;
    QStringList words;
    Check check;
};

void PrintTo(const OptionCase& c, std::ostream* out)
{
    *out << c.name;
}

// GoogleTest takes only letters, digits and underscores in these names and stops on duplicates, so
// two rows of one table must still differ after TestName.
std::string rowName(const ::testing::TestParamInfo<OptionCase>& info)
{
    return TestName(info.param.name);
}

// A local agent on the test folder with a fixed address, plus the given words.
QStringList local(const QStringList& words)
{
    return QStringList{QStringLiteral("-DIR=") + folderWord, QStringLiteral("-LOCALIP=10.1.2.3")} + words;
}

// Gives the form the settings keep paths in: "/tmp/x" becomes "\tmp\x". The parameter is a copy,
// so replacing in place leaves the caller's path alone.
QString turned(QString path)
{
    return path.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

// A start without a single message, and the first poll armed after 500 ms, also in rows that set
// another interval. A row that expects a warning cannot use this and checks the outcome itself.
void expectRuns(const StartUpRun& r)
{
    EXPECT_EQ(r.outcome, StartUpOutcome::Run);
    EXPECT_TRUE(r.messages.texts.isEmpty()) << r.messages.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(r.hooked(QStringLiteral("armTimer1 500")));
}

// For errors found while the words are read. The end must show in the outcome, the lifetime, the
// context and the window alike, and the message carries no error icon.
void expectFatal(const StartUpRun& r, const QString& message)
{
    EXPECT_EQ(r.outcome, StartUpOutcome::EndRequested);
    // Leaves this function when there is not exactly one message, so first() is not called on an
    // empty list. The calling check goes on after it.
    ASSERT_EQ(r.messages.texts.size(), 1);
    EXPECT_EQ(r.messages.texts.first(), message);
    EXPECT_EQ(r.messages.flagList.first(), MessageFlags::Ok);
    EXPECT_TRUE(r.context.lifetime.endRequested());
    EXPECT_TRUE(r.context.closeRequested);
    EXPECT_EQ(r.view.closeCalls, 1);
    // Start-up was left at once: no engine, no balloon, no poll.
    EXPECT_TRUE(r.hooks.isEmpty()) << r.hooks.join(QLatin1Char(' ')).toStdString();
}

// Differs from expectFatal: the outcome is ExitCode1, the message has an error icon, and hooks may
// have run as long as the poll timer was not armed.
void expectRootRefused(const StartUpRun& r)
{
    EXPECT_EQ(r.outcome, StartUpOutcome::ExitCode1);
    ASSERT_EQ(r.messages.texts.size(), 1);
    EXPECT_EQ(r.messages.texts.first(), rootMessage);
    EXPECT_EQ(r.messages.flagList.first(), MessageFlags::Ok | MessageFlags::IconError);
    EXPECT_FALSE(r.hooks.join(QLatin1Char(' ')).contains(QStringLiteral("armTimer1")));
}

class OptionTable : public ::testing::Test {
protected:
    QStringList inFolder(QStringList words) const
    {
        // Works on a copy, so the shared row keeps its mark for other runs. The mark is replaced
        // inside a word too, as in "-BACKUP={folder}/b/c".
        words.replaceInStrings(folderWord, folder.path());
        return words;
    }

    // GoogleTest makes a new fixture object for each test, so rows do not share a folder.
    TestFolder folder;
};

// One row of an option table: the agent started on its own folder with the row's words.
class OptionRow : public OptionTable, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(OptionRow, LeavesWhatTheRowExpects)
{
    const OptionCase& c = GetParam();
    const auto run = startAgent(inFolder(c.words), folder.path());
    // The check gets the same path that went into the words, so expected values can be built from
    // it.
    c.check(*run, folder.path());
}

// Without -FTP= the folder is local and the root of the drive is refused in each of its spellings;
// with a server the same folder is accepted.
const OptionCase inputFolderAndRootOfDriveCRows[] = {
    {"no words at all",
     {},
     [](const StartUpRun& r) {
         expectRootRefused(r);
         // No words leave the same folder as -DIR=C:, and the settings still hold it after the
         // refusal.
         EXPECT_EQ(r.settings().inputDir, QStringLiteral("C:/"));
         EXPECT_EQ(r.view.host, QStringLiteral("Local"));
     }},
    {"a spool folder on D:",
     {QStringLiteral("-DIR=D:\\spool"), QStringLiteral("-LOCALIP=192.168.1.20")},
     [](const StartUpRun& r) {
         expectRuns(r);
         EXPECT_EQ(r.settings().filePattern, QStringLiteral("192_168_1_20_*.*"));
         // The mask is written with backslashes, whereas inputDir below has forward slashes and
         // one at its end.
         EXPECT_EQ(r.settings().scanMask, QStringLiteral("D:\\spool\\192_168_1_20_*.*"));
         EXPECT_EQ(r.settings().inputDir, QStringLiteral("D:/spool/"));
         EXPECT_EQ(r.view.host, QStringLiteral("Local"));
         EXPECT_EQ(r.view.inputDir, QStringLiteral("D:/spool/"));
         EXPECT_EQ(r.view.filter, QStringLiteral("192_168_1_20_*.*"));
         EXPECT_EQ(r.view.localIp, QStringLiteral("192.168.1.20"));
     }},
    {"c:/ is the root", {QStringLiteral("-DIR=c:/")}, expectRootRefused},
    {"C: is the root", {QStringLiteral("-DIR=C:")}, expectRootRefused},
    {"an empty folder is the root", {QStringLiteral("-DIR=")}, expectRootRefused},
    {"/ is the root here", {QStringLiteral("-DIR=/")}, expectRootRefused},
    {"the root is fine on a server",
     {QStringLiteral("-FTP=127.0.0.1"), QStringLiteral("-DIR=C:\\")},
     [](const StartUpRun& r) {
         expectRuns(r);
         // "C:\" was recognised and rewritten as "C:/", yet not refused, because the folder lies
         // on the server.
         EXPECT_EQ(r.settings().inputDir, QStringLiteral("C:/"));
     }},
    {"a server without a folder",
     {QStringLiteral("-FTP=127.0.0.1")},
     [](const StartUpRun& r) {
         expectRuns(r);
         EXPECT_EQ(r.settings().inputDir, QString());
         // With no folder the mask is the bare pattern, without a separator in front.
         EXPECT_EQ(r.settings().scanMask, r.settings().filePattern);
     }},
    {"a server folder keeps its own form",
     {QStringLiteral("-FTP=127.0.0.1"), QStringLiteral("-DIR=/spool/in")},
     [](const StartUpRun& r) {
         expectRuns(r);
         // No slash is added at the end, unlike "D:/spool/" in local mode.
         EXPECT_EQ(r.settings().inputDir, QStringLiteral("/spool/in"));
         // Only the start is compared, since this row gives no -LOCALIP= that would fix the
         // pattern behind it.
         EXPECT_TRUE(r.settings().scanMask.startsWith(QStringLiteral("\\spool\\in\\")));
     }},
};
INSTANTIATE_TEST_SUITE_P(InputFolderAndRootOfDriveC, OptionRow,
                         ::testing::ValuesIn(inputFolderAndRootOfDriveCRows), rowName);

struct PrefixCase {
    const char* name;
    const char* word;
    const char* pattern;
};

void PrintTo(const PrefixCase& c, std::ostream* out)
{
    *out << c.word;
}

// A class of its own, because a fixture takes one parameter type and these rows are PrefixCase,
// not OptionCase.
class FilePatternFromPrefix : public OptionTable, public ::testing::WithParamInterface<PrefixCase> {};

TEST_P(FilePatternFromPrefix, GivesThePattern)
{
    const PrefixCase& p = GetParam();
    const auto r = startAgent(inFolder(local({QString::fromUtf8(p.word)})));
    expectRuns(*r);
    // Holds for each row, also for "-PREFIX" without a value, where the pattern is "*.*".
    EXPECT_TRUE(r->settings().prefixGiven);
    EXPECT_EQ(r->settings().filePattern, QString::fromUtf8(p.pattern));
    EXPECT_EQ(r->view.filter, QString::fromUtf8(p.pattern));
    // Folder and pattern are joined by one backslash: "/tmp/x" and "INV*.*" give "\tmp\x\INV*.*".
    EXPECT_EQ(r->settings().scanMask,
              turned(folder.path()) + QLatin1Char('\\') + QString::fromUtf8(p.pattern));
}

// What is added depends on the value: "INV" gets "*.*", "INV*" does not get a second star,
// "INV.PRN" has its dot already and gets just "*", and "*.PDF" stays as it is. Without the equals
// sign the rest of the word is not used, so "-PREFIXINV" gives "*.*".
const PrefixCase prefixRows[] = {
    {"no value", "-PREFIX", "*.*"},
    {"a prefix", "-PREFIX=INV", "INV*.*"},
    {"a prefix ending in a star", "-PREFIX=INV*", "INV*.*"},
    {"a prefix with an extension", "-PREFIX=INV.PRN", "INV.PRN*"},
    {"a mask", "-PREFIX=*.PDF", "*.PDF"},
    {"no equals sign", "-PREFIXINV", "*.*"},
    {"lower case and quoted", "-prefix=\"A B\"", "A B*.*"},
};
INSTANTIATE_TEST_SUITE_P(Words, FilePatternFromPrefix, ::testing::ValuesIn(prefixRows),
                         [](const auto& info) { return TestName(info.param.name); });

// A word counts as a keyword when it starts with one, in either case. Keywords that need a value
// include the equals sign, so "-XY" and "-START" alone are unknown and fatal.
const OptionCase keywordsMatchByTheirStartRows[] = {
    {"-QUITNOW is -QUIT", local({QStringLiteral("-QUITNOW")}),
     [](const StartUpRun& r) {
         expectRuns(r);
         EXPECT_TRUE(r.settings().quitWhenDone);
     }},
    {"-PASSIVE is not a password", local({QStringLiteral("-PASSIVE")}),
     [](const StartUpRun& r) {
         expectRuns(r);
         EXPECT_TRUE(r.settings().passive);
         // "-PASSIVE" begins with "-PASS"; matched wrongly, it would leave a password here.
         EXPECT_TRUE(r.settings().ftpPassword.isEmpty());
     }},
    {"-PASS= sets the password", local({QStringLiteral("-pass=s3cret")}),
     [](const StartUpRun& r) {
         expectRuns(r);
         EXPECT_FALSE(r.settings().passive);
         // The keyword is found in lower case, and the value keeps its own case.
         EXPECT_EQ(r.settings().ftpPassword, QStringLiteral("s3cret"));
     }},
    {"lower-case -xy= places the window", local({QStringLiteral("-xy=10,20")}),
     [](const StartUpRun& r) {
         expectRuns(r);
         EXPECT_TRUE(r.view.placed);
         EXPECT_EQ(r.view.position, QPoint(10, 20));
     }},
    {"-XY= without two whole numbers leaves the window centred",
     local({QStringLiteral("-XY=10"), QStringLiteral("-XY=a,b"), QStringLiteral("-XY=1.5,2")}),
     [](const StartUpRun& r) {
         expectRuns(r);
         // One number, letters and a fraction are each passed over without a message, unlike the
         // bare "-XY" in the next row, which is fatal.
         EXPECT_FALSE(r.view.placed);
     }},
    {"-XY without = is no keyword", local({QStringLiteral("-XY")}),
     [](const StartUpRun& r) { expectFatal(r, QStringLiteral("Invalid keyword '-XY'")); }},
    {"-START without = is no keyword", local({QStringLiteral("-START")}),
     [](const StartUpRun& r) { expectFatal(r, QStringLiteral("Invalid keyword '-START'")); }},
    {"the first fatal word ends the walk", local({QStringLiteral("-FOO"), QStringLiteral("-SILENT")}),
     [](const StartUpRun& r) {
         expectFatal(r, QStringLiteral("Invalid keyword '-FOO'"));
         // Shows that the walk stopped at -FOO: the -SILENT behind it was not taken.
         EXPECT_FALSE(r.settings().silent);
     }},
    {"flags",
     local({QStringLiteral("-SILENT"), QStringLiteral("-NOMODAL"), QStringLiteral("-PERSISTENT"),
            QStringLiteral("-BINARY"), QStringLiteral("-UNLOAD"), QStringLiteral("-NOCHECK"),
            QStringLiteral("-DEBUG")}),
     [](const StartUpRun& r) {
         expectRuns(r);
         const AgentSettings& s = r.settings();
         EXPECT_TRUE(s.silent && s.noModal && s.persistent && s.unloadAfterEach && s.debug);
         // -BINARY clears this flag, while transferModeGiven records that a mode was named at all.
         // The next row sets it as well.
         EXPECT_FALSE(s.asciiTransfer);
         EXPECT_TRUE(s.transferModeGiven);
         EXPECT_FALSE(s.checkEnabled);
         EXPECT_FALSE(r.view.trayVisible);
     }},
    {"-ASCII after -BINARY", local({QStringLiteral("-BINARY"), QStringLiteral("-ASCII")}),
     [](const StartUpRun& r) {
         // Of two transfer modes the later word wins.
         EXPECT_TRUE(r.settings().asciiTransfer);
         EXPECT_TRUE(r.settings().transferModeGiven);
     }},
    {"-MINIMIZE starts in the tray", local({QStringLiteral("-MINIMIZE")}),
     [](const StartUpRun& r) {
         expectRuns(r);
         EXPECT_TRUE(r.settings().minimized);
         EXPECT_TRUE(r.view.trayVisible);
     }},
    {"texts of -EXEC=, -DLL= and -USER=",
     local({QStringLiteral("-EXEC=/usr/bin/lp"), QStringLiteral("-DLL=\" libx.so \""),
            QStringLiteral("-USER=ann=b")}),
     [](const StartUpRun& r) {
         expectRuns(r);
         // Slashes are turned in the command too, not just in folders.
         EXPECT_EQ(r.settings().execCommand, QStringLiteral("\\usr\\bin\\lp"));
         // The quotes go first and then the blanks inside them.
         EXPECT_EQ(r.settings().engineDll, QStringLiteral("libx.so"));
         // The value starts after the first equals sign; a second one belongs to it.
         EXPECT_EQ(r.settings().ftpUser, QStringLiteral("ann=b"));
     }},
};
INSTANTIATE_TEST_SUITE_P(KeywordsMatchByTheirStart, OptionRow,
                         ::testing::ValuesIn(keywordsMatchByTheirStartRows), rowName);

// Looks at what a new copy of the agent would be started with. Empty and blank words stay, while
// the words for window place, count, -minimize and -SILENT are left out.
TEST_F(OptionTable, EmptyWordsAreKeptButIgnored)
{
    const auto r = startAgent(inFolder(
        local({QString(), QStringLiteral("   "), QStringLiteral("-XY=5,6"), QStringLiteral("-START=3"),
               QStringLiteral("-minimize"), QStringLiteral("-SILENT")})));
    expectRuns(*r);
    EXPECT_EQ(r->settings().relaunchWords,
              QStringList({QStringLiteral("-DIR=") + folder.path(), QStringLiteral("-LOCALIP=10.1.2.3"),
                           QString(), QStringLiteral("   ")}));
    // A blank follows each word, so the text ends in six: one after the address, one after the
    // empty word, then the three of the blank word and one more.
    EXPECT_EQ(r->settings().relaunchParams,
              QStringLiteral("-DIR=") + folder.path() + QStringLiteral(" -LOCALIP=10.1.2.3      "));
}

// Seconds are typed and milliseconds kept in 32 bits. 4294967 gives 4294967000, below the limit of
// 4294967295; 4294968 would give 4294968000 and is refused, as is a negative number.
const OptionCase numberOptionsRows[] = {
    {"-INTERVAL=0 polls first after 500 ms, then every 2000 ms", local({QStringLiteral("-INTERVAL=0")}),
     [](const StartUpRun& r) {
         expectRuns(r);
         // The setting keeps the 0 as typed; the 2000 ms in use stand in the poll state.
         EXPECT_EQ(r.settings().pollInterval, 0u);
         EXPECT_EQ(r.context.poll.savedInterval, 2000u);
     }},
    {"fractions of seconds", local({QStringLiteral("-INTERVAL=1.5"), QStringLiteral("-TIMEOUT=0.25")}),
     [](const StartUpRun& r) {
         expectRuns(r);
         // 1.5 seconds times 1000; the saved interval takes the same value, as it is not 0.
         EXPECT_EQ(r.settings().pollInterval, 1500u);
         EXPECT_EQ(r.context.poll.savedInterval, 1500u);
         EXPECT_EQ(r.settings().engineTimeout, 250u);
     }},
    {"an empty number is 0", local({QStringLiteral("-TIMEOUT=")}),
     [](const StartUpRun& r) {
         expectRuns(r);
         // An empty value is accepted as 0 here, whereas "abc" is fatal.
         EXPECT_EQ(r.settings().engineTimeout, 0u);
     }},
    {"the largest interval", local({QStringLiteral("-INTERVAL=4294967")}),
     [](const StartUpRun& r) { EXPECT_EQ(r.settings().pollInterval, 4294967000u); }},
    {"-INTERVAL=abc", local({QStringLiteral("-INTERVAL=abc")}),
     [](const StartUpRun& r) { expectFatal(r, QStringLiteral("Invalid keyword '-INTERVAL=abc'")); }},
    {"-TIMEOUT=abc", local({QStringLiteral("-TIMEOUT=abc")}),
     [](const StartUpRun& r) { expectFatal(r, QStringLiteral("Invalid keyword '-TIMEOUT=abc'")); }},
    {"a negative interval would wrap", local({QStringLiteral("-INTERVAL=-1")}),
     [](const StartUpRun& r) { expectFatal(r, QStringLiteral("Invalid keyword '-INTERVAL=-1'")); }},
    {"an interval beyond 32 bits", local({QStringLiteral("-TIMEOUT=4294968")}),
     [](const StartUpRun& r) { expectFatal(r, QStringLiteral("Invalid keyword '-TIMEOUT=4294968'")); }},
    {"-RESTART=250", local({QStringLiteral("-RESTART=250")}),
     [](const StartUpRun& r) {
         expectRuns(r);
         EXPECT_EQ(r.settings().restartAfter, 250);
     }},
    {"-START= counts on", local({QStringLiteral("-START=40")}),
     [](const StartUpRun& r) {
         expectRuns(r);
         // One value fills both counters and the number shown in the window.
         EXPECT_EQ(r.settings().filesProcessed, 40);
         EXPECT_EQ(r.settings().startCount, 40);
         EXPECT_EQ(r.view.files, 40);
     }},
    {"-START= that is no whole number counts from 0", local({QStringLiteral("-START=12abc")}),
     [](const StartUpRun& r) {
         expectRuns(r);
         // The leading 12 is not used, and there is no message, unlike with a bad -INTERVAL=.
         EXPECT_EQ(r.settings().filesProcessed, 0);
         EXPECT_EQ(r.view.files, 0);
     }},
};
INSTANTIATE_TEST_SUITE_P(NumberOptions, OptionRow, ::testing::ValuesIn(numberOptionsRows), rowName);

// A middle way between a warning and a fatal word: the message appears and the walk goes on, but
// the agent ends after start-up.
TEST_F(OptionTable, RestartValueThatIsNoWholeNumber)
{
    // Letters, a fraction and nothing at all; the empty value is refused here, though -TIMEOUT=
    // takes it as 0.
    for (const char* value : {"abc", "1.5", ""}) {
        SCOPED_TRACE(value);
        const auto r = startAgent(inFolder(local({QStringLiteral("-RESTART=") + QString::fromUtf8(value)})));
        ASSERT_EQ(r->messages.texts.size(), 1);
        EXPECT_EQ(r->messages.texts.first(), QStringLiteral("Invalid parameter for -RESTART (") +
                                                 QString::fromUtf8(value) + QStringLiteral(")\n"));
        // The refused value changes nothing, so the setting still holds 100.
        EXPECT_EQ(r->settings().restartAfter, 100);
        // Start-up runs to its end, but the agent ends without a poll.
        EXPECT_EQ(r->outcome, StartUpOutcome::EndRequested);
        // The full list in order: engine, balloon and pump have run and armTimer1 is missing. A
        // fatal word would have left it empty.
        EXPECT_EQ(r->hooks, QStringList({QStringLiteral("loadTolvex"), QStringLiteral("showTrayInfo"),
                                         QStringLiteral("pump")}));
        EXPECT_EQ(r->view.closeCalls, 0);
        // The pattern was still built from the address, which shows that start-up went on past the
        // refused word.
        EXPECT_EQ(r->view.filter, QStringLiteral("10_1_2_3_*.*"));
    }
}

const OptionCase sortOrderRows[] = {
    {"-SORT=size warns and goes on", local({QStringLiteral("-SORT=NAME"), QStringLiteral("-SORT=size")}),
     [](const StartUpRun& r) {
         // The one message rules out expectRuns, so outcome and timer are checked here one by one.
         EXPECT_EQ(r.outcome, StartUpOutcome::Run);
         EXPECT_EQ(r.messages.texts, QStringList{QStringLiteral("Invalid sort order \"-SORT=size\"")});
         // The refused word also undoes the earlier -SORT=NAME: the order is a blank, not 'N'.
         EXPECT_EQ(r.settings().sortOrder, QLatin1Char(' '));
         EXPECT_TRUE(r.hooked(QStringLiteral("armTimer1 500")));
     }},
    {"-sort=time", local({QStringLiteral("-sort=time")}),
     [](const StartUpRun& r) {
         expectRuns(r);
         // The order is kept as one capital letter, 'T' for time and 'N' for name, however the
         // word was typed.
         EXPECT_EQ(r.settings().sortOrder, QLatin1Char('T'));
     }},
    {"-SORT=Name", local({QStringLiteral("-SORT=Name")}),
     [](const StartUpRun& r) { EXPECT_EQ(r.settings().sortOrder, QLatin1Char('N')); }},
};
INSTANTIATE_TEST_SUITE_P(SortOrder, OptionRow, ::testing::ValuesIn(sortOrderRows), rowName);

// The settings keep the address to connect to, the window shows what was typed as well. Rows with
// "localhost" need a machine that resolves it to 127.0.0.1.
const OptionCase ftpHostFormsRows[] = {
    {"a dotted address is used as typed",
     {QStringLiteral("-FTP=127.0.0.1")},
     [](const StartUpRun& r) {
         expectRuns(r);
         EXPECT_EQ(r.settings().ftpHost, QStringLiteral("127.0.0.1"));
         EXPECT_EQ(r.settings().hostLabel, QStringLiteral("127.0.0.1"));
         EXPECT_EQ(r.settings().ftpPort, 21);
         EXPECT_EQ(r.view.host, QStringLiteral("127.0.0.1"));
         // The status "getIP" marks a lookup, so its absence shows that a dotted address goes
         // without one.
         EXPECT_FALSE(r.view.statusHistory.contains(QStringLiteral("getIP")));
     }},
    {"a name is looked up",
     {QStringLiteral("-FTP=localhost")},
     [](const StartUpRun& r) {
         expectRuns(r);
         EXPECT_TRUE(r.view.statusHistory.contains(QStringLiteral("getIP")));
         EXPECT_EQ(r.settings().ftpHost, QStringLiteral("127.0.0.1"));
         EXPECT_EQ(r.settings().hostLabel, QStringLiteral("127.0.0.1"));
         // The typed name and the address found, joined by a slash; an address typed directly is
         // shown once.
         EXPECT_EQ(r.view.host, QStringLiteral("localhost / 127.0.0.1"));
     }},
    {"a name with a port",
     {QStringLiteral("-FTP=localhost:2121")},
     [](const StartUpRun& r) {
         expectRuns(r);
         EXPECT_EQ(r.settings().ftpHost, QStringLiteral("127.0.0.1"));
         EXPECT_EQ(r.settings().ftpPort, 2121);
         // The port is split off before the lookup and put back for display: ftpHost has the bare
         // address, the label has ":2121" again.
         EXPECT_EQ(r.settings().hostLabel, QStringLiteral("127.0.0.1:2121"));
         EXPECT_EQ(r.view.host, QStringLiteral("localhost:2121 / 127.0.0.1:2121"));
     }},
    {"an address with a port",
     {QStringLiteral("-FTP=127.0.0.1:2121")},
     [](const StartUpRun& r) {
         expectRuns(r);
         EXPECT_EQ(r.settings().ftpHost, QStringLiteral("127.0.0.1"));
         EXPECT_EQ(r.settings().ftpPort, 2121);
         EXPECT_EQ(r.view.host, QStringLiteral("127.0.0.1:2121"));
     }},
    {"a name that cannot be resolved falls back to local mode",
     {QStringLiteral("-FTP=nosuchhostpellax")},
     [](const StartUpRun& r) {
         // The failed lookup empties ftpHost, which means local mode; as no -DIR= was given, the
         // folder is then the root and is refused. The name must stay unknown to the network the
         // test runs in.
         expectRootRefused(r);
         EXPECT_TRUE(r.settings().ftpHost.isEmpty());
         EXPECT_EQ(r.view.host, QStringLiteral("Local"));
     }},
};
INSTANTIATE_TEST_SUITE_P(FtpHostForms, OptionRow, ::testing::ValuesIn(ftpHostFormsRows), rowName);

// FTP over TLS: the certificate must name the host as written, not the address it was
// looked up to; a certificate to trust is only of use over TLS, so it turns TLS on.
const OptionCase ftpsRows[] = {
    {"plain FTP unless asked",
     {QStringLiteral("-FTP=localhost:2121")},
     [](const StartUpRun& r) {
         expectRuns(r);
         EXPECT_FALSE(r.settings().ftps);
         // The name without its port, since a certificate names just the host.
         EXPECT_EQ(r.settings().ftpHostName, QStringLiteral("localhost"));
     }},
    {"-FTPS with the system's trust",
     {QStringLiteral("-FTP=localhost"), QStringLiteral("-ftps")},
     [](const StartUpRun& r) {
         expectRuns(r);
         EXPECT_TRUE(r.settings().ftps);
         EXPECT_TRUE(r.settings().caFile.isEmpty());
         EXPECT_EQ(r.settings().ftpHostName, QStringLiteral("localhost"));
         // Both forms are kept side by side: the name for the certificate and the address for the
         // connection.
         EXPECT_EQ(r.settings().ftpHost, QStringLiteral("127.0.0.1"));
     }},
    {"-CAFILE= turns TLS on",
     {QStringLiteral("-FTP=127.0.0.1"), QStringLiteral("-CAFILE=/etc/pellax/ca.pem")},
     [](const StartUpRun& r) {
         expectRuns(r);
         EXPECT_TRUE(r.settings().ftps);
         EXPECT_EQ(r.settings().caFile, QStringLiteral("/etc/pellax/ca.pem"));
         EXPECT_EQ(r.settings().ftpHostName, QStringLiteral("127.0.0.1"));
         EXPECT_TRUE(r.settings().relaunchWords.contains(QStringLiteral("-CAFILE=/etc/pellax/ca.pem")))
             << "a new copy gets it too";
     }},
};
INSTANTIATE_TEST_SUITE_P(Ftps, OptionRow, ::testing::ValuesIn(ftpsRows), rowName);

// Folders are stored with backslashes and one at the end, while the disk is checked with forward
// slashes. Nothing can be created under /proc, not even by root, so those rows fail on each Linux
// machine.
const OptionCase foldersRows[] = {
    {"-BACKUP= empty is the root of the drive", local({QStringLiteral("-BACKUP=")}),
     [](const StartUpRun& r) {
         expectRuns(r);
         // An empty value means the root here, but no folder at all for -ERRORDIR= below.
         EXPECT_EQ(r.settings().backupDir, QStringLiteral("\\"));
     }},
    {"-BACKUP= is created with its parents", local({QStringLiteral("-BACKUP={folder}/b/c")}),
     [](const StartUpRun& r, const QString& base) {
         expectRuns(r);
         EXPECT_EQ(r.settings().backupDir, turned(base) + QStringLiteral("\\b\\c\\"));
         // Neither "b" nor "c" was there, so both had to be made.
         EXPECT_TRUE(QFileInfo(base + QStringLiteral("/b/c")).isDir());
     }},
    {"a backup folder that cannot be made", local({QStringLiteral("-BACKUP=/proc/pellax/b")}),
     [](const StartUpRun& r) {
         EXPECT_EQ(r.outcome, StartUpOutcome::EndRequested);
         EXPECT_EQ(r.messages.texts,
                   QStringList{QStringLiteral("Can't create the backup folder \"/proc/pellax/b/\"")});
         EXPECT_EQ(r.view.closeCalls, 1);
         // The engine was already loaded, so this error comes after the words have been read.
         // expectFatal demands an empty list and does not fit.
         EXPECT_EQ(r.hooks, QStringList{QStringLiteral("loadTolvex")});
     }},
    {"-ERRORDIR= empty is no error folder", local({QStringLiteral("-ERRORDIR=")}),
     [](const StartUpRun& r) {
         expectRuns(r);
         EXPECT_TRUE(r.settings().errorDir.isEmpty());
     }},
    {"-ERRORDIR= is created", local({QStringLiteral("-ERRORDIR={folder}/err")}),
     [](const StartUpRun& r, const QString& base) {
         expectRuns(r);
         EXPECT_EQ(r.settings().errorDir, turned(base) + QStringLiteral("\\err\\"));
         EXPECT_TRUE(QFileInfo(base + QStringLiteral("/err")).isDir());
     }},
    {"an error folder that cannot be made", local({QStringLiteral("-ERRORDIR=/proc/pellax/e")}),
     [](const StartUpRun& r) {
         // Unlike the backup folder, this one is refused while the words are read, before a hook
         // has run, and the message shows the path as typed.
         expectFatal(r, QStringLiteral("Invalid directory specified for -ERRORDIR \"/proc/pellax/e\""));
     }},
    {"-TEMP= empty gives the system folder", local({QStringLiteral("-TEMP=")}),
     [](const StartUpRun& r) { EXPECT_EQ(r.settings().tempDir, QDir::tempPath() + QLatin1Char('/')); }},
    {"-TEMP= of a lone quote gives the system folder", local({QStringLiteral("-TEMP=\"")}),
     [](const StartUpRun& r) { EXPECT_EQ(r.settings().tempDir, QDir::tempPath() + QLatin1Char('/')); }},
    {"-TEMP= that cannot be made gives the system folder", local({QStringLiteral("-TEMP=/proc/pellax/t")}),
     [](const StartUpRun& r) {
         // No message and no end: a temporary folder has a fallback, the system's own.
         expectRuns(r);
         EXPECT_EQ(r.settings().tempDir, QDir::tempPath() + QLatin1Char('/'));
     }},
    {"-TEMP= blanks and quotes are dropped", local({QStringLiteral("-TEMP=  \"{folder}/work\"  ")}),
     [](const StartUpRun& r, const QString& base) {
         expectRuns(r);
         // Blanks around the quotes and the quotes themselves are gone before the folder is made.
         EXPECT_EQ(r.settings().tempDir, turned(base) + QStringLiteral("\\work\\"));
         EXPECT_TRUE(QFileInfo(base + QStringLiteral("/work")).isDir());
     }},
    {"a log folder that cannot be made", local({QStringLiteral("-LOGFILE=/proc/pellax/x.log")}),
     [](const StartUpRun& r) {
         // It is the folder that cannot be made, yet the message names the whole file.
         expectFatal(r, QStringLiteral("Invalid directory specified for -LOGFILE \"/proc/pellax/x.log\""));
     }},
};
INSTANTIATE_TEST_SUITE_P(Folders, OptionRow, ::testing::ValuesIn(foldersRows), rowName);

TEST_F(OptionTable, LogFileGetsItsFolderAndHeader)
{
    const QString logPath = folder.path() + QStringLiteral("/logs/deep/spool.log");
    const auto r = startAgent(
        inFolder(local({QStringLiteral("-PASS=topsecret"), QStringLiteral("-LOGFILE=") + logPath})));
    expectRuns(*r);
    EXPECT_EQ(r->settings().logFile, turned(logPath));
    // Without the file the comparison of its content below would say little, so the test ends
    // here.
    ASSERT_TRUE(QFileInfo(logPath).isFile());
    const QByteArray dots(100, '.');
    // The header byte by byte: a line of 100 dots, the session line, the words and dots again,
    // with \r\n on Linux too. A blank follows each word, hence the one before the line end, and
    // the password is masked. The text "(64bit)" ties this test to a 64-bit build.
    const QByteArray expected =
        dots + "\r\n" + "         NEW   Pellax - Version 6.6 (64bit) session\r\n" +
        "                               Parameters: -DIR=" + folder.path().toLocal8Bit() +
        " -LOCALIP=10.1.2.3 -PASS=******** -LOGFILE=" + logPath.toLocal8Bit() + " \r\n" + dots + "\r\n";
    EXPECT_EQ(folder.read(QStringLiteral("logs/deep/spool.log")), expected);
}

// -LOGFILE= comes before -FOO, so the path is known when the walk ends. The file must still be
// missing, which holds only while the header is written after the whole walk.
TEST_F(OptionTable, FatalErrorWritesNoLogHeader)
{
    const QString logPath = folder.path() + QStringLiteral("/spool.log");
    const auto r =
        startAgent(inFolder(local({QStringLiteral("-LOGFILE=") + logPath, QStringLiteral("-FOO")})));
    expectFatal(*r, QStringLiteral("Invalid keyword '-FOO'"));
    EXPECT_FALSE(QFileInfo::exists(logPath));
}

// The style is kept in lower case, and of the names tried "dark" alone gives dark colours. Without
// the option, colours are applied too, the light ones.
const OptionCase windowColoursByStyleRows[] = {
    {"-STYLE=Dark", local({QStringLiteral("-STYLE=Dark")}),
     [](const StartUpRun& r) {
         EXPECT_EQ(r.settings().style, QStringLiteral("dark"));
         EXPECT_TRUE(r.view.styleApplied);
         EXPECT_TRUE(r.view.dark);
     }},
    {"no style", local({}),
     [](const StartUpRun& r) {
         EXPECT_TRUE(r.view.styleApplied);
         EXPECT_FALSE(r.view.dark);
     }},
    {"another style", local({QStringLiteral("-STYLE=Blue")}),
     [](const StartUpRun& r) {
         // An unknown style is kept without a complaint and leaves the window light.
         EXPECT_EQ(r.settings().style, QStringLiteral("blue"));
         EXPECT_FALSE(r.view.dark);
     }},
};
INSTANTIATE_TEST_SUITE_P(WindowColoursByStyle, OptionRow, ::testing::ValuesIn(windowColoursByStyleRows),
                         rowName);

} // namespace
