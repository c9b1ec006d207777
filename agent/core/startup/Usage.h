#pragma once
#include <QString>

// What "pellax --help" prints: the command line in short, every option in one line, the exit
// codes.
QString UsageText();
// What "pellax --version" prints.
QString VersionText();
