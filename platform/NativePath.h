#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform {

// Settings keep the operator's spelling (backslashes included); every path goes through
// here on its way to the operating system. On POSIX each backslash becomes "/".
QString nativePath(const QString& path);

// How a native path is written for the operator (window, status, log, trace): on POSIX with
// "/", so that it can be pasted into a shell.
QByteArray shownPath(const QByteArray& nativePath);

// The operating system's temporary folder, ending in a separator.
QString systemTempFolder();

// Creates the folder and every missing parent, each private to this user (0700) until
// setFolderMode opens it up; the folders this call made are appended to made. True when the
// folder exists afterwards.
bool createFolderWithParents(const QString& path, QStringList* made = nullptr);

// True when the text names the root of the system drive ("C:/", "C:\\", and "/" on POSIX).
bool isSystemRoot(const QString& upperCasedPath);

// True when the folder is the file system's root once cleaned and resolved ("//", "/.",
// "/tmp/..", a link to "/"); a folder that does not exist is judged by its cleaned text.
bool isFileSystemRoot(const QString& nativePath);

// True when both name one folder: the same one on disk (links and ".." resolved), or, where
// one does not exist, the same cleaned absolute text.
bool isSameFolder(const QString& nativeA, const QString& nativeB);

// Compatibility-layer host test: "MacOS" or "Linux" when a "Z:" folder exists, else empty.
QString hostSystemLabel();

} // namespace platform
