#pragma once
#include "path/SpoolPath.h"
#include "polling/FileList.h"

#include <QString>
#include <vector>

// The files of one local folder whose names match a wildcard mask (letters without regard to
// case), hidden ones included, in the order the file system returns them. Only regular files
// (and links to them): a pipe or device in the drop folder would block whoever opens it.
// limit < 0 takes all. A missing or unreadable folder gives an empty listing.
std::vector<FileList> ListFolder(const SpoolPath& folder, const QString& mask, int limit);
