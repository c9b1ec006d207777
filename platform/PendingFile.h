#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace platform {

// Opens, and creates where missing, the folder nativeBase/steps[0]/steps[1]/... one step at a
// time without following links, so that a link planted in the tree cannot carry a file
// elsewhere. The native paths of the folders it made are appended to created, parents first.
// False with error set when a step cannot be made or is no folder.
bool makeFoldersBelow(const QString& nativeBase, const QStringList& steps, QStringList& created,
                      QString& error);

// A file written into a folder out of sight and given its name only when it is whole, so a
// kill or a failed write never leaves part of it under that name. Where the file system can
// hold an unnamed file nothing of it is ever visible before place(); elsewhere it lies under a
// hidden, unpredictable name beside its target until then. Every failed or short write is an
// error. A file not placed is discarded when the object goes.
class PendingFile {
public:
    enum class Placed { Done, NameTaken, Failed };

    // unnamed false: always the side name (as on a file system without unnamed files).
    explicit PendingFile(bool unnamed = true) : m_unnamedAllowed(unnamed) {}
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Starts the file in the folder nativeBase/steps (made as makeFoldersBelow does).
    bool begin(const QString& nativeBase, const QStringList& steps, QStringList& createdFolders,
               QString& error);
    // Writes all size bytes at offset.
    bool write(const char* data, size_t size, int64_t offset, QString& error);
    // Sets the modification time when given, puts the content on the disk and gives the file
    // its name in the folder. Never replaces what stands under that name (NameTaken).
    Placed place(const QString& fileName, std::optional<int64_t> modifiedSeconds, QString& error);
    // The last failure was for want of room (a full disk or quota), which may pass.
    bool outOfRoom() const { return m_outOfRoom; }

private:
    void discard();
    int m_folder = -1;
    int m_file = -1;
    QByteArray m_sideName; // empty for an unnamed file
    bool m_outOfRoom = false;
    bool m_unnamedAllowed = true;
};

} // namespace platform
