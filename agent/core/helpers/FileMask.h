#pragma once
#include <QString>

// "*" any run, "?" any one character, letters compared without regard to case.
bool MatchesFileMask(const QString& name, const QString& mask);
