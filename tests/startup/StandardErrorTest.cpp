// What the real agent writes to standard error: Qt's own warnings only with -DEBUG, and
// under the journal every line with its priority.
#include "TempFolder.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

constexpr int finishLimitMs = 60000; // a guard against a hang, not a measure

class StandardError : public ::testing::Test {
protected:
    // Runs the agent headless over the words, standard error into a file, and returns it.
    // XDG_RUNTIME_DIR is left unset, which makes Qt warn at start-up.
    QByteArray run(const QStringList& words, bool journal)
    {
        const QString errFile = folder.file(QStringLiteral("stderr"));
        folder.write(QStringLiteral("stderr"), {});
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"XDG_RUNTIME_DIR", "DISPLAY", "WAYLAND_DISPLAY", "JOURNAL_STREAM",
                                 "PELLAX_TOKEN_KEY", "PELLAX_TOKEN_KEY_FILE"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        struct stat st {};
        if (::stat(QFile::encodeName(errFile).constData(), &st) != 0)
            return "cannot stat the standard error file";
        // The journal names the stream it hands the service; a stream of another file is no
        // journal, as for a child that inherited the variable.
        const qulonglong inode = journal ? qulonglong(st.st_ino) : qulonglong(st.st_ino) + 1;
        env.insert(QStringLiteral("JOURNAL_STREAM"),
                   QStringLiteral("%1:%2").arg(qulonglong(st.st_dev)).arg(inode));
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(folder.path());
        process.setStandardErrorFile(errFile, QIODevice::Append);
        process.start(QStringLiteral(PELLAX_BINARY), words);
        if (!process.waitForStarted() || !process.waitForFinished(finishLimitMs)) {
            process.kill();
            process.waitForFinished();
            return "the agent did not end";
        }
        return folder.read(QStringLiteral("stderr"));
    }

    TestFolder folder;
};

TEST_F(StandardError, QtWarningsOnlyWithDebug)
{
    const QByteArray quiet = run({QStringLiteral("-FOO")}, false);
    EXPECT_TRUE(quiet.contains("Invalid keyword '-FOO'")) << quiet.toStdString();
    EXPECT_FALSE(quiet.contains("XDG_RUNTIME_DIR")) << quiet.toStdString();

    const QByteArray debug = run({QStringLiteral("-DEBUG"), QStringLiteral("-FOO")}, false);
    EXPECT_TRUE(debug.contains("XDG_RUNTIME_DIR")) << debug.toStdString();
    EXPECT_TRUE(debug.contains("Invalid keyword '-FOO'")) << debug.toStdString();
}

TEST_F(StandardError, UnderTheJournalEveryLineCarriesItsPriority)
{
    const QByteArray err = run({QStringLiteral("-DEBUG"), QStringLiteral("-FOO")}, true);
    const QList<QByteArray> lines = err.split('\n');
    ASSERT_GT(lines.size(), 2) << err.toStdString();
    EXPECT_TRUE(lines.contains("<3>Pellax - Version 6.6: Invalid keyword '-FOO'")) << err.toStdString();
    bool trace = false;
    for (const QByteArray& line : lines) {
        if (line.isEmpty())
            continue;
        EXPECT_TRUE(line.size() > 3 && line[0] == '<' && line[2] == '>' && line[1] >= '0' && line[1] <= '7')
            << "no priority: " << line.toStdString();
        trace = trace || line.startsWith("<7>pellax.trace: ");
    }
    EXPECT_TRUE(trace) << err.toStdString();
    EXPECT_TRUE(err.contains("<4>QStandardPaths: XDG_RUNTIME_DIR")) << err.toStdString();
}

TEST_F(StandardError, AnotherStreamThanTheJournalGetsPlainLines)
{
    const QByteArray err = run({QStringLiteral("-FOO")}, false);
    EXPECT_TRUE(err.contains("\nPellax - Version 6.6: Invalid keyword '-FOO'") ||
                err.startsWith("Pellax - Version 6.6: Invalid keyword '-FOO'"))
        << err.toStdString();
    EXPECT_FALSE(err.contains("<3>")) << err.toStdString();
}

} // namespace
