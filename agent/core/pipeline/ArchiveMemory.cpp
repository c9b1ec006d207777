#include "pipeline/ArchiveMemory.h"

#include <QFileInfo>
#include <QStorageInfo>

namespace {

QString folderOf(const QString& nativePath)
{
    return QFileInfo(nativePath).absolutePath();
}

} // namespace

void ArchiveMemory::hold(const QString& nativeArchive, bool untilFolderChanges, const QString& spaceFolder,
                         int64_t roomNeeded)
{
    pruneGone();
    const std::optional<platform::FileIdentity> archive = platform::fileIdentity(nativeArchive);
    if (!archive)
        return;
    Held held;
    held.archive = *archive;
    if (untilFolderChanges)
        held.folder = platform::fileIdentity(folderOf(nativeArchive));
    held.spaceFolder = spaceFolder;
    held.roomNeeded = roomNeeded;
    m_held.insert(nativeArchive, held);
}

bool ArchiveMemory::isHeld(const QString& nativeArchive)
{
    const auto found = m_held.constFind(nativeArchive);
    if (found == m_held.constEnd())
        return false;
    const Held& held = *found;
    bool still = platform::fileIdentity(nativeArchive) == held.archive;
    if (still && held.folder)
        still = platform::fileIdentity(folderOf(nativeArchive)) == held.folder;
    if (still && held.roomNeeded > 0)
        still = QStorageInfo(held.spaceFolder).bytesAvailable() < held.roomNeeded;
    if (!still)
        m_held.erase(found);
    return still;
}

void ArchiveMemory::extractedFromArchive(const QStringList& nativeArchives, int depth)
{
    pruneGone();
    for (const QString& path : nativeArchives)
        if (const auto identity = platform::fileIdentity(path))
            m_nested.insert(path, {*identity, depth});
}

int ArchiveMemory::depth(const QString& nativeArchive) const
{
    const auto found = m_nested.constFind(nativeArchive);
    if (found == m_nested.constEnd() || platform::fileIdentity(nativeArchive) != found->identity)
        return 1;
    return found->depth;
}

void ArchiveMemory::forget(const QString& nativeArchive)
{
    m_held.remove(nativeArchive);
    m_nested.remove(nativeArchive);
}

void ArchiveMemory::pruneGone()
{
    // Records of files that went another way (taken away by hand, replaced) are of no use.
    m_held.removeIf(
        [](const auto& held) { return platform::fileIdentity(held.key()) != held.value().archive; });
    m_nested.removeIf(
        [](const auto& nested) { return platform::fileIdentity(nested.key()) != nested.value().identity; });
}
