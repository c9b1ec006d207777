#pragma once
#include <QByteArray>
#include <QDateTime>
#include <vector>

namespace platform {

// Calls on spool files by their names as the file system holds them: a name that is no valid
// text in the locale's encoding (a Latin-1 "é" from an old client) is listed, looked at and
// removed like any other.

struct ListedFile {
    QByteArray name; // without the folder
    QDateTime modified;
};
// The regular files of a folder and the links in it that lead to anything but a folder, hidden
// ones included, in the order the file system gives them (the time is the one of what a link
// leads to). A missing or unreadable folder lists nothing.
std::vector<ListedFile> regularFiles(const QByteArray& nativeFolder);

struct FileState {
    bool exists = false; // something stands under the name (a link is followed)
    qint64 size = -1;
    QDateTime modified; // local time; invalid when the name holds nothing
};
FileState fileState(const QByteArray& nativePath);

// Removes the name; true when it is gone.
bool removeFile(const QByteArray& nativePath);

} // namespace platform
