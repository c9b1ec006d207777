#pragma once
#include <QString>

// The system's temporary folder, ending in a separator.
QString TempFolder();
