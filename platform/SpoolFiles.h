#pragma once
#include <QByteArray>
#include <QDateTime>
#include <functional>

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
// leads to). Each name is offered to `wanted` before the file behind it is looked at, so a
// listing that wants few of a large folder's names looks at few files; `found` is given each
// wanted one and ends the listing by answering false. A missing or unreadable folder lists
// nothing.
void listRegularFiles(const QByteArray& nativeFolder,
                      const std::function<bool(const QByteArray& name)>& wanted,
                      const std::function<bool(ListedFile file)>& found);

struct FileState {
    bool exists = false; // something stands under the name (a link is followed)
    qint64 size = -1;
    QDateTime modified; // local time; invalid when the name holds nothing
};
FileState fileState(const QByteArray& nativePath);
// Whether something stands under the name (a link is followed): fileState's first answer
// without its time, which costs a look at the system's time zone.
bool exists(const QByteArray& nativePath);

// Removes the name; true when it is gone. error (when given) gets the system's reason when not.
bool removeFile(const QByteArray& nativePath, QString* error = nullptr);

} // namespace platform
