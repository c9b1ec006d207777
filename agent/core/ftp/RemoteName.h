#pragma once
#include <QString>

// True when a name from the server's listing may be fetched, handed on and deleted: it names
// one file in the current folder and nothing else. Refused are the empty name, "." and "..",
// names with "/" or "\\" (the local copy could land outside the work folder, the delete hit
// another file), names with control characters (they could end the command line early), names
// whose listing bytes were no UTF-8 (they cannot be sent back as the server wrote them) and
// names longer than a file name here may be.
bool IsSafeRemoteName(const QString& name);
