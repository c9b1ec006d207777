#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace platform {

// What tells one file from another that later stands under the same name: the same device and
// inode with the same size and times is the same, unchanged file. Links are not followed.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedNs = 0; // content changed
    int64_t changedNs = 0;  // content, name or permissions changed
    bool operator==(const FileIdentity&) const = default;
};

// Empty when nothing stands under the native path.
std::optional<FileIdentity> fileIdentity(const QString& nativePath);
std::optional<FileIdentity> fileIdentity(const QByteArray& nativePath);

// The file the name leads to, links followed (what an open of the name gets); empty when it
// leads nowhere.
std::optional<FileIdentity> targetIdentity(const QString& nativePath);
std::optional<FileIdentity> targetIdentity(const QByteArray& nativePath);

// The open file behind a descriptor, whatever its name holds by now.
std::optional<FileIdentity> descriptorIdentity(int descriptor);

// The same file with the same content: a rename or a link taken away changes neither.
bool sameContent(const FileIdentity& a, const FileIdentity& b);

// The same file, not touched at all in between: also its change time is the same, which every
// write, truncation, time or permission change sets and no writer can set back (a rewrite of the
// same size with its old modification time put back is the same content to sameContent). A link
// made or taken away touches it too.
bool untouched(const FileIdentity& a, const FileIdentity& b);

} // namespace platform
