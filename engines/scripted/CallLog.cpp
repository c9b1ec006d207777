/*
 * Looks up the log path on every call and appends in binary, so lines end in a bare newline.
 */
#include "CallLog.h"

#include <cstdlib>
#include <fstream>

void appendCallLog(const std::string& line)
{
    const char* logPath = std::getenv("PELLAX_SCRIPTED_LOG");
    if (!logPath || !*logPath)
        return;
    std::ofstream out(logPath, std::ios::app | std::ios::binary);
    out << line << '\n';
    out.flush();
}
