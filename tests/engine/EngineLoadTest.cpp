// Finding, loading and binding the engine library; the version label and the trace gate.
#include "EngineFixture.h"

#include "AgentError.h"

#include <QDir>
#include <QRegularExpression>
#include <QTimer>
#include <ostream>

namespace {

// A library file placed in the program folder and the setting that has to lead to it.
struct BesideProgramCase {
    const char* fileName; // the copy beside the program
    const char* engineDll;
};
void PrintTo(const BesideProgramCase& c, std::ostream* os)
{
    *os << c.fileName << " for " << c.engineDll;
}

class EngineBesideProgram : public EngineFixture, public ::testing::WithParamInterface<BesideProgramCase> {};

} // namespace

TEST_P(EngineBesideProgram, BareNameIsFoundInTheProgramFolder)
{
    const QString programFolder = folder.file(QStringLiteral("program"));
    ASSERT_TRUE(QDir().mkpath(programFolder));
    // The copy makes the library known under a name the test chooses, while its behaviour stays
    // that of the scripted engine.
    ASSERT_TRUE(QFile::copy(QStringLiteral(SCRIPTED_ENGINE), programFolder + "/" + GetParam().fileName));
    context.programFolder = programFolder;
    context.settings.engineDll = QString::fromLatin1(GetParam().engineDll);

    EngineBinding binding(context);
    binding.loadTolvex();

    EXPECT_TRUE(binding.engineLoaded());
    EXPECT_TRUE(binding.handleHeld());
    // The fixture clears the version variable, so this is the version the scripted engine reports
    // by itself.
    EXPECT_EQ(view.lumeth, QStringLiteral("Lumeth version 10.20a"));
    EXPECT_TRUE(calls().contains(QStringLiteral("loaded")));
}

// A bare "Tolvex.dll" has to find the .so file with or without the "lib" prefix, and a name with
// no extension works as well.
INSTANTIATE_TEST_SUITE_P(Names, EngineBesideProgram,
                         ::testing::Values(BesideProgramCase{"libTolvex.so", "Tolvex.dll"},
                                           BesideProgramCase{"Tolvex.so", "Tolvex.dll"},
                                           BesideProgramCase{"libTolvex.so", "Tolvex"}));

TEST_F(EngineFixture, NameWithFolderIsLoadedAsGiven)
{
    // Absolute, and relative to the working folder.
    const QString copy = folder.file(QStringLiteral("engines/libprinter.so"));
    // QFile::copy does not create folders, so this one must exist first.
    ASSERT_TRUE(QDir().mkpath(folder.file(QStringLiteral("engines"))));
    ASSERT_TRUE(QFile::copy(QStringLiteral(SCRIPTED_ENGINE), copy));
    const QString previous = QDir::currentPath();
    // The working folder belongs to the whole process. The old one is kept above and restored at
    // the end, or later tests would resolve relative names in a temporary folder.
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    // The third name is the second written with a backslash, which must be read as a folder
    // separator.
    for (const QString& name :
         {copy, QStringLiteral("engines/libprinter.so"), QStringLiteral("engines\\libprinter.so")}) {
        SCOPED_TRACE(name.toStdString());
        context.settings.engineDll = name;
        // A new binding for each name, so that no engine loaded for an earlier one can satisfy the
        // checks.
        EngineBinding binding(context);
        binding.loadTolvex();
        EXPECT_TRUE(binding.engineLoaded());
        EXPECT_TRUE(binding.handleHeld());
    }
    QDir::setCurrent(previous);
}

TEST_F(EngineFixture, MissingOrUnusableLibraryStaysUnloaded)
{
    folder.write(QStringLiteral("program/libTolvex.so"), "not a shared library\n");
    // Three ways to fail: a bare name found nowhere, a full path to a missing file, and a file
    // that is found but is not a library.
    const QString cases[] = {QStringLiteral("Nowhere.dll"),
                             folder.file(QStringLiteral("absent/libTolvex.so")),
                             QStringLiteral("Tolvex.dll")};
    context.programFolder = folder.file(QStringLiteral("program"));
    for (const QString& name : cases) {
        SCOPED_TRACE(name.toStdString());
        context.settings.engineDll = name;
        EngineBinding binding(context);
        // A failed load does not throw. The caller has to ask engineLoaded, and a job call made
        // all the same ends in an EngineError.
        binding.loadTolvex();
        EXPECT_FALSE(binding.engineLoaded());
        EXPECT_FALSE(binding.handleHeld());
        EXPECT_THROW(binding.printFileStat("job.tlx"), EngineError);
    }
    // The version label is written only after a load that worked.
    EXPECT_TRUE(view.lumeth.isEmpty());
}

TEST_F(EngineFixture, EngineWithoutPrintFileStatIsReleased)
{
    context.settings.engineDll = QStringLiteral(SCRIPTED_BROKEN_ENGINE);
    EngineBinding binding(context);
    binding.loadTolvex();

    EXPECT_FALSE(binding.engineLoaded());
    EXPECT_FALSE(binding.handleHeld());
    // The library itself does open, and the binding finds out only then that the job function is
    // missing. It has to let go again, or a useless library would stay in memory.
    EXPECT_EQ(calls(), QStringList({QStringLiteral("loaded"), QStringLiteral("unloaded")}));
    EXPECT_TRUE(view.lumeth.isEmpty());
}

TEST_F(EngineFixture, BareEngineLoadsWithoutVersionOrTrace)
{
    context.settings.engineDll = QStringLiteral(SCRIPTED_BARE_ENGINE);
    // A style is set on purpose, to show that an engine with no style function is simply not given
    // one.
    context.settings.style = QStringLiteral("dark");
    EngineBinding binding(context);
    binding.loadTolvex();

    EXPECT_TRUE(binding.engineLoaded());
    // The question mark stands in for the version when the engine cannot report one.
    EXPECT_EQ(view.lumeth, QStringLiteral("Lumeth version ?"));
    EXPECT_FALSE(binding.vDebugAvailable());
    EXPECT_EQ(binding.printFileStat(job(QStringLiteral("a.tlx"), "#status: 7\n")), 7);
    // Without the trace function even switching off throws, so callers have to check
    // vDebugAvailable first.
    EXPECT_THROW(binding.vDebug(0, QByteArray()), EngineError);
    EXPECT_EQ(calls().filter(QStringLiteral("setStyle")), QStringList());
}

namespace {

struct VersionCase {
    const char* version;
    bool traceAvailable;
};
void PrintTo(const VersionCase& c, std::ostream* os)
{
    *os << "version \"" << c.version << "\"";
}

// Runs one load for each version text and checks whether the trace is offered.
class EngineVersionGate : public EngineFixture, public ::testing::WithParamInterface<VersionCase> {};

} // namespace

TEST_P(EngineVersionGate, TraceNeedsVersionTenTenA)
{
    // Set before the load, because that is when the version is read.
    qputenv("PELLAX_SCRIPTED_VERSION", GetParam().version);
    EngineBinding binding(context);
    binding.loadTolvex();

    ASSERT_TRUE(binding.engineLoaded());
    EXPECT_EQ(binding.engineVersion(), QString::fromLatin1(GetParam().version));
    EXPECT_EQ(view.lumeth, QStringLiteral("Lumeth version ") + GetParam().version);
    EXPECT_EQ(binding.vDebugAvailable(), GetParam().traceAvailable);
}

INSTANTIATE_TEST_SUITE_P(Versions, EngineVersionGate,
                         ::testing::Values(VersionCase{"10.09z", false}, VersionCase{"10.10a", true},
                                           VersionCase{"10.20a", true}, VersionCase{"9.99", false},
                                           VersionCase{"1", false}, VersionCase{"10.10", false},
                                           VersionCase{"11.0", true}, VersionCase{"", false}));

TEST_F(EngineFixture, VersionLongerThanItsBufferIsCut)
{
    const QByteArray longVersion(80, 'x');
    qputenv("PELLAX_SCRIPTED_VERSION", longVersion);
    EngineBinding binding(context);
    binding.loadTolvex();
    // Of the 80 characters reported, the first 50 are kept.
    EXPECT_EQ(binding.engineVersion(), QString(50, QLatin1Char('x')));
}

TEST_F(EngineFixture, VersionIsReadOnTheFirstLoadOnly)
{
    qputenv("PELLAX_SCRIPTED_VERSION", "10.20a");
    EngineBinding binding(context);
    binding.loadTolvex();
    binding.unloadTolvex();
    // The second load would report 9.99 if it asked. The label and the trace gate must keep the
    // answer of the first load.
    qputenv("PELLAX_SCRIPTED_VERSION", "9.99");
    binding.loadTolvex();

    EXPECT_TRUE(binding.handleHeld());
    EXPECT_EQ(view.lumeth, QStringLiteral("Lumeth version 10.20a"));
    EXPECT_TRUE(binding.vDebugAvailable());
    // One version call across two loads shows that the first answer was kept, not read again and
    // thrown away.
    EXPECT_EQ(calls().filter(QStringLiteral("TolvexVersion")).size(), 1);
}

TEST_F(EngineFixture, StyleIsPassedOncePerLoad)
{
    context.settings.style = QStringLiteral("Modern Blue");
    EngineBinding binding(context);
    binding.loadTolvex();
    binding.loadTolvex(); // held already: nothing happens
    binding.unloadTolvex();
    binding.loadTolvex();
    // Three load requests give two entries, because the second request finds the library already
    // held. The style has to be sent again after an unload, since the library starts afresh.
    EXPECT_EQ(calls().filter(QStringLiteral("setStyle")),
              QStringList({QStringLiteral("setStyle Modern Blue"), QStringLiteral("setStyle Modern Blue")}));
}

TEST_F(EngineFixture, NegativeResultWhileLoadingIsRaised)
{
    for (const char* variable : {"PELLAX_SCRIPTED_VERSION_RESULT", "PELLAX_SCRIPTED_STYLE_RESULT"}) {
        SCOPED_TRACE(variable);
        qputenv(variable, "-7");
        EngineBinding binding(context);
        // A missing library only leaves the engine unloaded, but one that answers with a negative
        // result makes the load itself throw.
        EXPECT_THROW(binding.loadTolvex(), EngineError);
        EXPECT_FALSE(binding.engineLoaded());
        // Cleared within the loop, so the second round tests the style failure alone and no later
        // test inherits the variable.
        qunsetenv(variable);
    }
}

TEST_F(EngineFixture, NoModalLoadsNothing)
{
    context.settings.noModal = true;
    EngineBinding binding(context);
    binding.loadTolvex();
    binding.unloadTolvex();
    EXPECT_FALSE(binding.engineLoaded());
    EXPECT_FALSE(binding.handleHeld());
    // Not even the "loaded" line is there, so the library was not opened at all.
    EXPECT_EQ(calls(), QStringList());
    EXPECT_TRUE(view.lumeth.isEmpty());
}

TEST_F(EngineFixture, UnloadThenLoadAgainWorks)
{
    EngineBinding binding(context);
    binding.loadTolvex();
    binding.unloadTolvex();
    EXPECT_FALSE(binding.handleHeld());
    EXPECT_TRUE(binding.engineLoaded()) << "the loaded flag is left as it was";
    // engineLoaded stays true after an unload, so it does not tell whether a job can run. The held
    // handle decides that.
    EXPECT_THROW(binding.printFileStat(job(QStringLiteral("a.tlx"), "")), EngineError);

    binding.loadTolvex();
    EXPECT_TRUE(binding.handleHeld());
    EXPECT_EQ(binding.printFileStat(job(QStringLiteral("b.tlx"), "#status: 5\n")), 5);
    // The anchors keep only the library's own load and unload lines, not job or version calls that
    // might contain the same words.
    const QStringList lifetime = calls().filter(QRegularExpression(QStringLiteral("^(un)?loaded$")));
    EXPECT_EQ(lifetime,
              QStringList({QStringLiteral("loaded"), QStringLiteral("unloaded"), QStringLiteral("loaded")}));
}

TEST_F(EngineFixture, LoadAskedForDuringALoadIsLeftToIt)
{
    // Window events run while the engine thread loads; one of them asks for the engine too.
    qputenv("PELLAX_SCRIPTED_LOAD_SLEEP_MS", "1000");
    EngineBinding binding(context);
    bool askedDuringLoad = false;
    // A timer of zero fires as soon as events are handled, which here happens inside the outer
    // loadTolvex. The inner request must return without starting a second load.
    QTimer::singleShot(0, [&] {
        askedDuringLoad = true;
        binding.loadTolvex();
    });
    binding.loadTolvex();
    qunsetenv("PELLAX_SCRIPTED_LOAD_SLEEP_MS");
    // Without this the test could pass although the inner request had not been made.
    ASSERT_TRUE(askedDuringLoad);
    EXPECT_TRUE(binding.engineLoaded());
    // A second complete load would have passed the style twice.
    EXPECT_EQ(calls().filter(QStringLiteral("setStyle")).size(), 1);

    binding.unloadTolvex();
    // The system keeps a shared library until each opening is matched by a closing. If the inner
    // request had opened it again, this single unload would not bring the "unloaded" line.
    EXPECT_EQ(calls().last(), QStringLiteral("unloaded")) << "no second hold keeps the library in memory";
}
