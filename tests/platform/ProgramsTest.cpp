/*
 * Checks how the program and arguments are chosen for running a batch file or opening a document,
 * and where an engine library is looked for. Commands are returned as a program with a separate
 * argument list, so a file name is never parsed as shell text. Library names written for Windows
 * are turned into an ordered list of shared object names to try. COMSPEC and PATH steer the
 * results, so the tests set them under a guard.
 */
#include "platform/Programs.h"

#include "EnvironmentGuard.h"
#include "TempFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

TEST(BatchInvocation, InterpreterAndTheFileAsItsOneArgument)
{
    EnvironmentGuard guard({"COMSPEC"});
    qunsetenv("COMSPEC");
    // The blank in the name must not split it: the path stays one argument. Without COMSPEC the
    // interpreter is /bin/sh.
    const platform::Invocation plain = platform::batchInvocation(QStringLiteral("/x/run me.bat"));
    EXPECT_EQ(plain.program, QStringLiteral("/bin/sh"));
    EXPECT_EQ(plain.arguments, QStringList{QStringLiteral("/x/run me.bat")});

    qputenv("COMSPEC", "/usr/bin/dash");
    EXPECT_EQ(platform::batchInvocation(QStringLiteral("/x/a.bat")).program, QStringLiteral("/usr/bin/dash"));
}

TEST(BatchInvocation, RunsExactlyThatFileWhateverItsName)
{
    EnvironmentGuard guard({"COMSPEC"});
    qunsetenv("COMSPEC");
    TestFolder folder;
    // A name that a shell would split into two commands.
    const QString batch =
        folder.write(QStringLiteral("a;touch pwned $(id).bat"), "echo ran > \"$(dirname \"$0\")/out\"\n");
    const platform::Invocation run = platform::batchInvocation(batch);
    QProcess process;
    // Had the name been split at its semicolon, "touch pwned" would have run in this folder, where
    // the last check looks for the file.
    process.setWorkingDirectory(folder.path());
    process.start(run.program, run.arguments);
    ASSERT_TRUE(process.waitForFinished());
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(folder.read(QStringLiteral("out")), QByteArray("ran\n"));
    EXPECT_FALSE(folder.exists(QStringLiteral("pwned")));
}

TEST(OpenWithAssociatedProgram, FoundOnPathOrEmpty)
{
    EnvironmentGuard guard({"PATH"});
    TestFolder bin;
    const QString opener = bin.write(QStringLiteral("xdg-open"), "#!/bin/sh\nexit 0\n");
    QFile::setPermissions(opener, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // PATH holds this one folder, so an xdg-open installed on the system cannot be found in its
    // place.
    qputenv("PATH", QFile::encodeName(bin.path()));

    const platform::Invocation found = platform::openWithAssociatedProgram(QStringLiteral("/d/report 1.pdf"));
    EXPECT_EQ(found.program, opener);
    EXPECT_EQ(found.arguments, QStringList{QStringLiteral("/d/report 1.pdf")});

    TestFolder empty;
    qputenv("PATH", QFile::encodeName(empty.path()));
    const platform::Invocation missing = platform::openWithAssociatedProgram(QStringLiteral("/d/a.pdf"));
    EXPECT_TRUE(missing.program.isEmpty());
}

TEST(EngineLibraryCandidates, Table)
{
    // The order is the order of trying: in the folder first, with "lib" in front and then without,
    // and last the bare names, which leave the search to the system's loader. A ".dll" ending is
    // dropped in either case of letters. A name that already has ".so" is kept as it is, and one
    // with a path in it is the only candidate, with just its backslashes turned.
    const QString folder = QStringLiteral("/opt/pellax");
    const struct {
        const char* name;
        QStringList expected;
    } cases[] = {
        {"Tolvex.dll", {"/opt/pellax/libTolvex.so", "/opt/pellax/Tolvex.so", "libTolvex.so", "Tolvex.so"}},
        {"tolvex.DLL", {"/opt/pellax/libtolvex.so", "/opt/pellax/tolvex.so", "libtolvex.so", "tolvex.so"}},
        {"Tolvex", {"/opt/pellax/libTolvex.so", "/opt/pellax/Tolvex.so", "libTolvex.so", "Tolvex.so"}},
        {"libTolvex.so", {"/opt/pellax/libTolvex.so", "libTolvex.so"}},
        {"libTolvex.so.2", {"/opt/pellax/libTolvex.so.2", "libTolvex.so.2"}},
        {"/usr/lib/libTolvex.so", {"/usr/lib/libTolvex.so"}},
        {"engines\\Tolvex.dll", {"engines/Tolvex.dll"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::engineLibraryCandidates(QString::fromUtf8(c.name), folder), c.expected) << c.name;
    }
    // A folder given with a trailing slash must not lead to a doubled one.
    EXPECT_EQ(platform::engineLibraryCandidates(QStringLiteral("Tolvex.dll"), QStringLiteral("/opt/pellax/"))
                  .value(0),
              QStringLiteral("/opt/pellax/libTolvex.so"));
    EXPECT_EQ(platform::engineLibraryCandidates(QStringLiteral("Tolvex.dll"), QString()),
              (QStringList{QStringLiteral("libTolvex.so"), QStringLiteral("Tolvex.so")}));
}

// An installed agent finds the engines of its installation by their names: the folder beside
// its bin folder comes after its own, and only where it exists.
TEST(EngineLibraryCandidates, InstalledEngineFolderFollowsTheProgramFolder)
{
    TestFolder root;
    const QString bin = root.path() + QStringLiteral("/usr/bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    // The engine folder does not exist yet, so only the program's own folder is listed.
    EXPECT_EQ(platform::engineLibraryFolders(bin), QStringList{bin});

    // The macro is a string literal with the relative way from the bin folder to the engine
    // folder, joined to "/" when compiled. cleanPath resolves its steps as text, without needing
    // the folder to exist, and the check below makes sure that mkpath stays inside the temporary
    // root.
    const QString engines = QDir::cleanPath(bin + QStringLiteral("/" PELLAX_ENGINE_FOLDER_FROM_PROGRAM));
    ASSERT_TRUE(engines.startsWith(root.path() + QStringLiteral("/usr/"))) << engines.toStdString();
    ASSERT_TRUE(QDir().mkpath(engines));
    EXPECT_EQ(platform::engineLibraryFolders(bin), (QStringList{bin, engines}));
    // Every folder is tried with both spellings before the next folder, and the bare names come
    // once, at the very end.
    EXPECT_EQ(
        platform::engineLibraryCandidates(QStringLiteral("Tolvex.dll"), platform::engineLibraryFolders(bin)),
        (QStringList{bin + QStringLiteral("/libTolvex.so"), bin + QStringLiteral("/Tolvex.so"),
                     engines + QStringLiteral("/libTolvex.so"), engines + QStringLiteral("/Tolvex.so"),
                     QStringLiteral("libTolvex.so"), QStringLiteral("Tolvex.so")}));
    EXPECT_TRUE(platform::engineLibraryFolders(QString()).isEmpty());
}

} // namespace
