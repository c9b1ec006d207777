#pragma once
#include <string>

// Appends one line to the file named by PELLAX_SCRIPTED_LOG (nothing when it is unset). Each
// line is written and the file closed at once, so a test reads every call made so far.
void appendCallLog(const std::string& line);
