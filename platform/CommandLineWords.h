#pragma once
#include <QStringList>

namespace platform {

// The words of the command line as the operating system handed them over, without the
// program's own path. Qt never sees them, so no word is consumed by the toolkit.
QStringList commandLineWords(int argc, char** argv);

// A fixed argument vector holding only the program name, for constructing the application
// object so that Qt cannot eat "-style=", "-platform" and the like.
int& qtArgc();
char** qtArgv();

// The system's words for asking a program what it is: "--help", "-h" or "-?" for its usage,
// "--version" for its version (any case, anywhere among the words; help wins).
enum class InfoRequest { None, Help, Version };
InfoRequest infoRequest(const QStringList& words);

} // namespace platform
