/*
 * Keeps the real command line apart from the one Qt is given, which holds just the program name.
 * commandLineWords must run before qtArgv for the real name to be used; until then it is "pellax".
 */
#include "platform/CommandLineWords.h"

#include <string>

namespace platform {

namespace {
std::string& programName()
{
    static std::string name = "pellax";
    return name;
}
char* g_argv[2] = {nullptr, nullptr};
int g_argc = 1;
} // namespace

QStringList commandLineWords(int argc, char** argv)
{
    QStringList words;
    if (argc > 0 && argv && argv[0] && *argv[0])
        programName() = argv[0];
    for (int i = 1; i < argc; ++i) {
        if (argv[i])
            words << QString::fromLocal8Bit(argv[i]);
    }
    return words;
}

int& qtArgc()
{
    // Set anew each time, since Qt takes the count by reference and may change it.
    g_argc = 1;
    return g_argc;
}

char** qtArgv()
{
    g_argv[0] = programName().data();
    g_argv[1] = nullptr;
    return g_argv;
}

InfoRequest infoRequest(const QStringList& words)
{
    InfoRequest request = InfoRequest::None;
    for (const QString& word : words) {
        const QString lower = word.toLower();
        // Help returns at once while version is only noted, so "--version -h" gives Help.
        if (lower == QLatin1String("--help") || lower == QLatin1String("-h") || lower == QLatin1String("-?"))
            return InfoRequest::Help;
        if (lower == QLatin1String("--version"))
            request = InfoRequest::Version;
    }
    return request;
}

} // namespace platform
