#pragma once
#include <QString>

// True when a name from the server's listing may be fetched, handed on and deleted: it names
// one file in the current folder and nothing else. Refused are the empty name, "." and "..",
// names with "/" or "\\" (the local copy could land outside the work folder, the delete hit
// another file) and names with control characters (they could end the command line early).
bool IsSafeRemoteName(const QString& name);
