// Pellax, the print spool agent: configured by its command line alone.
#include "AgentProgram.h"
#include "log/StandardErrorLines.h"
#include "platform/CloseSignals.h"
#include "platform/CommandLineWords.h"
#include "platform/CoreDumps.h"
#include "platform/Display.h"
#include "platform/JournalStream.h"
#include "startup/Usage.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    // Before the password or the token key can be in memory.
    const bool coreDumpsOff = platform::disableCoreDumps();
    // A close asked for while start-up is still under way is kept for the event loop.
    platform::catchCloseSignals();
    const QStringList words = platform::commandLineWords(argc, argv);
    // Answered before anything else, without a display, and never read as an option.
    if (const auto request = platform::infoRequest(words); request != platform::InfoRequest::None) {
        const QString text = request == platform::InfoRequest::Help ? UsageText() : VersionText();
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return 0;
    }
    // Before Qt says a word: its own warnings reach the operator only with -DEBUG.
    StandardErrorLines::install(platform::standardErrorIsJournal(), words);
    if (!coreDumpsOff)
        StandardErrorLines::write(QStringLiteral("Pellax: core dumps could not be disabled"),
                                  StandardErrorLines::Warning);
    // Without a display the agent runs on the offscreen platform and writes its messages
    // to standard error, also when the environment names a platform that needs a display
    // (a service that inherited a desktop's settings): that platform would abort the start.
    if (platform::isHeadless()) {
        const QByteArray given = qgetenv("QT_QPA_PLATFORM").trimmed().toLower();
        if (!given.startsWith("offscreen") && !given.startsWith("minimal"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    } else if (QString tried; !platform::displayAnswers(tried)) {
        // A display that does not answer is no display: Qt would abort before a word is read.
        StandardErrorLines::write(AppCaption.trimmed() + QStringLiteral(": no display answers at ") + tried +
                                      QStringLiteral(", running without a window"),
                                  StandardErrorLines::Warning);
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Qt sees only the program name, so it cannot consume any of the agent's words.
    QApplication app(platform::qtArgc(), platform::qtArgv());
    QApplication::setApplicationName(QStringLiteral("Pellax (norrad) ") + MakerWebAddress);
    AgentProgram program(words);
    return program.run();
}
