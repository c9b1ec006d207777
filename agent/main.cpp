// Pellax, the print spool agent: configured by its command line alone.
#include "AgentProgram.h"
#include "platform/CommandLineWords.h"
#include "platform/Display.h"

#include <QApplication>

int main(int argc, char** argv)
{
    const QStringList words = platform::commandLineWords(argc, argv);
    // Without a display the agent runs on the offscreen platform and writes its messages
    // to standard error.
    if (platform::isHeadless() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt sees only the program name, so it cannot consume any of the agent's words.
    QApplication app(platform::qtArgc(), platform::qtArgv());
    QApplication::setApplicationName(QStringLiteral("Pellax (norrad) ") + MakerWebAddress);
    AgentProgram program(words);
    return program.run();
}
