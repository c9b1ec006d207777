#pragma once
#include "path/SpoolPath.h"
#include "platform/FolderWatch.h"
#include "platform/RegularFile.h"

#include <QString>
#include <memory>

// Whether a file is still being written (the `IsFileInUse` test), by any process of any user. A lease or the
// process table answer where they can (the agent's own files, its own user's writers); for a file and writers
// of other users, the input folder's watch tells what it saw, and a file the watch knows nothing of counts as
// in use while it changed within the quiet period. Window thread.
class InUseTest {
public:
    // How long a file nobody can vouch for must have been left alone.
    static constexpr qint64 quietPeriodMs = 2000;

    // Starts watching the input folder (local mode, at start-up). False when the system
    // refused the watch; the quiet period then stands alone.
    bool watchFolder(const QString& nativeFolder);

    // True while the existing file at the native path is in use; a missing file is not.
    bool inUse(const QString& nativePath);
    // held: the file as the caller already holds it open, if it does; while the name still
    // leads to it, the lease is tried on it instead of opening the file again.
    bool inUse(const SpoolPath& path, const platform::RegularFile* held = nullptr);

    // The input folder's watch, or null: its descriptor can wake the poll early.
    platform::FolderWatch* watch() const { return m_watch.get(); }
    // The watch was put on the input folder and is no longer on the folder its name holds (it
    // was removed, or moved away): a folder made under the name again is watched by
    // watchFolder once more.
    bool watchLeftTheFolder() const { return m_watch && !m_watch->watchesTheNamedFolder(); }

private:
    std::unique_ptr<platform::FolderWatch> m_watch;
};
