#pragma once
#include "path/SpoolPath.h"

#include <QString>

// The system's temporary folder, ending in a separator.
QString TempFolder();

// True while another program holds the existing file open for writing. A missing file is not
// in use.
bool IsFileInUse(const SpoolPath& path);
