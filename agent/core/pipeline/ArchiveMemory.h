#pragma once
#include "platform/FileIdentity.h"

#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

// What the pipeline keeps between passes about archives, by the bytes of their name (also
// where those are no valid text) and identity. An archive that stayed after a failed run is
// held: not taken again while it is unchanged, so that neither the quick re-poll nor the
// regular one works through it again and again. A run that failed at writing also ends the
// hold when the folder where it failed gets other permissions or another owner, or, after a
// full disk, once that folder has the room. Archives that came out of an archive carry their
// nesting depth. Window thread only.
class ArchiveMemory {
public:
    void hold(const QByteArray& archive);
    // The run failed at writing into failedFolder; roomNeeded > 0: for want of that many bytes.
    void holdAfterWriteFailure(const QByteArray& archive, const QString& failedFolder, int64_t roomNeeded);
    // True while the archive is held; a hold whose reason has gone is forgotten.
    bool isHeld(const QByteArray& archive);

    // The archives one extraction placed, which lie at depth.
    void extractedFromArchive(const QStringList& nativeArchives, int depth);
    // 1 for an archive a writer dropped, 2 for one that came out of it, and so on.
    int depth(const QByteArray& archive) const;

    // The archive was handled (extracted or moved away): nothing is kept about it.
    void forget(const QByteArray& archive);

private:
    struct Held {
        platform::FileIdentity archive;
        QString failedFolder; // not empty: its permissions or room may end the hold
        QFile::Permissions permissions;
        uint owner = 0;
        int64_t roomNeeded = 0;
    };
    struct Nested {
        platform::FileIdentity identity;
        int depth = 1;
    };
    void pruneGone();

    QHash<QByteArray, Held> m_held;
    QHash<QByteArray, Nested> m_nested;
};
