// libFuzzer target for the whole start-up over random command-line words: both passes over
// the words, the derived settings, the log header and the folders that options create. One
// word a line. Words that name folders or files are kept inside the scratch folder, and host
// names that would need a name server are answered from the hosts file.
#include "AgentContext.h"
#include "FuzzScratch.h"
#include "RecordingMessages.h"
#include "RecordingView.h"
#include "helpers/TextHelpers.h"
#include "startup/StartUp.h"

#include <QStringList>

#include <cstdint>
#include <cstdlib>

namespace {

using FuzzScratch::check;

constexpr int maxWords = 48;

const char* const pathKeywords[] = {"-BACKUP=", "-TEMP=", "-LOGFILE=", "-ERRORDIR="};

// A path with every step kept, but no step that climbs, and no root.
QString confinedSteps(const QString& path)
{
    QStringList steps;
    for (const QString& step :
         QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'))) {
        if (!step.isEmpty() && step != QLatin1String(".") && step != QLatin1String(".."))
            steps << step;
    }
    return steps.join(QLatin1Char('/'));
}

// The word as the walk sees it, with its value moved into the scratch folder when the option
// makes folders or writes files. A bare log file name stays bare: it lands in the working
// folder, which is the scratch folder.
QString confinedWord(const QString& word, const QString& inner)
{
    for (const char* keyword : pathKeywords) {
        if (!StartsWithKeyword(word, QLatin1String(keyword)))
            continue;
        const qsizetype valueStart = word.indexOf(QLatin1Char('=')) + 1;
        QString value = word.mid(valueStart);
        const bool quoted = value.startsWith(QLatin1Char('"'));
        if (quoted)
            value.remove(0, 1);
        const bool bare = !value.contains(QLatin1Char('/')) && !value.contains(QLatin1Char('\\'));
        const QString steps = confinedSteps(value);
        QString confined;
        if (bare && !steps.isEmpty())
            confined = steps;
        else if (!value.isEmpty())
            confined = inner + QLatin1Char('/') + steps;
        return word.left(valueStart) + (quoted ? QStringLiteral("\"") : QString()) + confined;
    }
    if (StartsWithKeyword(word, QLatin1String("-FTP=")) && !word.mid(5).contains(QLatin1Char('.')))
        return QStringLiteral("-FTP=localhost:") + word.mid(5);
    return word;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzScratch::startApplication();
    // The key the token seeds were sealed with; never a file beside the fuzzer.
    qputenv("PELLAX_TOKEN_KEY", "0123456789abcdef");
    qunsetenv("PELLAX_TOKEN_KEY_FILE");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString inner = FuzzScratch::freshInner();
    // Bare log file names are written to the working folder.
    const QString home = QDir::currentPath();
    QDir::setCurrent(inner);

    const QStringList lines =
        QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)).split(QLatin1Char('\n'));
    QStringList words;
    for (const QString& line : lines) {
        if (words.size() == maxWords)
            break;
        words << confinedWord(line, inner);
    }

    {
        RecordingView view;
        RecordingMessages messages;
        AgentContext context(view, messages);
        context.pumpEvents = [] {};
        StartUp startUp(context, StartUpHooks{});
        const StartUpOutcome outcome = startUp.FormCreate(words);

        const AgentSettings& s = context.settings;
        if (outcome == StartUpOutcome::Run) {
            // A run always has a pattern with a wildcard and an extension, and scans for it.
            check(s.filePattern.contains(QLatin1Char('*')), "pattern has a wildcard");
            check(s.filePattern.contains(QLatin1Char('.')), "pattern has a dot");
            check(s.scanMask.endsWith(s.filePattern), "scan mask ends in the pattern");
            check(!s.tempDir.isEmpty(), "a work folder is set");
            check(!context.lifetime.endRequested(), "a run was not asked to end");
        }
        if (outcome == StartUpOutcome::ExitCode1)
            check(!messages.texts.isEmpty(), "a refused input folder is told");
    }

    QDir::setCurrent(home);
    FuzzScratch::checkFence();
    return 0;
}
