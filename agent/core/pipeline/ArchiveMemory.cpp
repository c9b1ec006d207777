/*
 * Remembers archives by name together with the identity the file had, so a record counts only
 * while the same file is still there. m_held lists archives to be left alone until something
 * changes, and isHeld() drops a record once that has happened. m_nested keeps the depth of
 * archives that came out of others. Each call that adds records first prunes stale ones.
 */
#include "pipeline/ArchiveMemory.h"

#include <QFileInfo>
#include <QStorageInfo>

void ArchiveMemory::hold(const QByteArray& archive)
{
    pruneGone();
    // The empty folder name switches off the folder and disk checks in isHeld(), so only a change
    // of the file itself ends this hold.
    if (const std::optional<platform::FileIdentity> identity = platform::fileIdentity(archive))
        m_held.insert(archive, {*identity, {}, {}, 0, 0});
}

void ArchiveMemory::holdAfterWriteFailure(const QByteArray& archive, const QString& failedFolder,
                                          int64_t roomNeeded)
{
    pruneGone();
    const std::optional<platform::FileIdentity> identity = platform::fileIdentity(archive);
    if (!identity)
        return;
    const QFileInfo folder(failedFolder);
    m_held.insert(archive, {*identity, failedFolder, folder.permissions(), folder.ownerId(), roomNeeded});
}

bool ArchiveMemory::isHeld(const QByteArray& archive)
{
    const auto found = m_held.constFind(archive);
    if (found == m_held.constEnd())
        return false;
    const Held& held = *found;
    // A vanished file has no identity, and an empty optional never equals a stored one, so it ends
    // the hold too.
    bool still = platform::fileIdentity(archive) == held.archive;
    if (still && !held.failedFolder.isEmpty()) {
        // A folder made writable again, or a disk with room again, is worth another run.
        const QFileInfo folder(held.failedFolder);
        still = folder.permissions() == held.permissions && folder.ownerId() == held.owner;
        // With 500 bytes needed, 499 available keep the hold and 500 end it. A need of zero skips
        // the disk check.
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
    for (const QString& path : nativeArchives) {
        const QByteArray name = QFile::encodeName(path);
        if (const auto identity = platform::fileIdentity(name))
            m_nested.insert(name, {*identity, depth});
    }
}

int ArchiveMemory::depth(const QByteArray& archive) const
{
    const auto found = m_nested.constFind(archive);
    // An archive without a record, or one replaced under the same name, counts as depth 1.
    if (found == m_nested.constEnd() || platform::fileIdentity(archive) != found->identity)
        return 1;
    return found->depth;
}

void ArchiveMemory::forget(const QByteArray& archive)
{
    m_held.remove(archive);
    m_nested.remove(archive);
}

void ArchiveMemory::pruneGone()
{
    // Records of files that went another way (taken away by hand, replaced) are of no use.
    m_held.removeIf(
        [](const auto& held) { return platform::fileIdentity(held.key()) != held.value().archive; });
    m_nested.removeIf(
        [](const auto& nested) { return platform::fileIdentity(nested.key()) != nested.value().identity; });
}
