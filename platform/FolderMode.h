#pragma once
#include <QString>

namespace platform {

// The permission bits for folders the agent makes: those of the reference folder (the input
// folder) within what the process's file mode mask allows; with no reference, what the mask
// allows. A reference that cannot be read gives 0700. Paths are native.
unsigned folderModeCeiling(const QString& nativeReference);

// Sets the permission bits (0777 only) of an existing folder. False when that failed.
bool setFolderMode(const QString& nativeFolder, unsigned bits);

} // namespace platform
