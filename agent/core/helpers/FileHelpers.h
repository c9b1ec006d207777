#pragma once
#include <QString>

// The system's temporary folder, ending in a separator.
QString TempFolder();

// True while another program holds the existing file open for writing; the path may use
// backslashes. A missing file is not in use.
bool IsFileInUse(const QString& path);
