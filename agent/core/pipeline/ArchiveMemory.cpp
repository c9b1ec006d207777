#include "pipeline/ArchiveMemory.h"

#include <QFileInfo>
#include <QStorageInfo>

void ArchiveMemory::hold(const QString& nativeArchive)
{
    pruneGone();
    if (const std::optional<platform::FileIdentity> archive = platform::fileIdentity(nativeArchive))
        m_held.insert(nativeArchive, {*archive, {}, {}, 0, 0});
}

void ArchiveMemory::holdAfterWriteFailure(const QString& nativeArchive, const QString& failedFolder,
                                          int64_t roomNeeded)
{
    pruneGone();
    const std::optional<platform::FileIdentity> archive = platform::fileIdentity(nativeArchive);
    if (!archive)
        return;
    const QFileInfo folder(failedFolder);
    m_held.insert(nativeArchive,
                  {*archive, failedFolder, folder.permissions(), folder.ownerId(), roomNeeded});
}

bool ArchiveMemory::isHeld(const QString& nativeArchive)
{
    const auto found = m_held.constFind(nativeArchive);
    if (found == m_held.constEnd())
        return false;
    const Held& held = *found;
    bool still = platform::fileIdentity(nativeArchive) == held.archive;
    if (still && !held.failedFolder.isEmpty()) {
        // A folder made writable again, or a disk with room again, is worth another run.
        const QFileInfo folder(held.failedFolder);
        still = folder.permissions() == held.permissions && folder.ownerId() == held.owner;
        if (still && held.roomNeeded > 0)
            still = QStorageInfo(held.failedFolder).bytesAvailable() < held.roomNeeded;
    }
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
