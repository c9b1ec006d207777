#pragma once
#include "path/SpoolPath.h"
#include "polling/FileList.h"

#include <QString>
#include <vector>

// The files of one local folder whose names match a wildcard mask (letters without regard to
// case), hidden ones included, in the order the file system returns them, each with its name
// as the file system holds it. Regular files, and links that lead to anything but a folder
// (the pipeline refuses what is no regular file behind one); a pipe or a device itself is
// never listed. limit < 0 takes all. A missing or unreadable folder gives an empty listing.
std::vector<FileList> ListFolder(const SpoolPath& folder, const QString& mask, int limit);
