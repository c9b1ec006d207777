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
// Names the agent never takes (FileKind::isNeverTaken) do not count towards the limit, so
// files behind any number of them are still listed; they go to neverTaken, when it is given.
std::vector<FileList> ListFolder(const SpoolPath& folder, const QString& mask, int limit,
                                 std::vector<FileList>* neverTaken = nullptr);
