#include "pipeline/InUseTest.h"

#include "platform/FileInUse.h"

#include <QDir>
#include <QFileInfo>
#include <optional>

bool InUseTest::watchFolder(const QString& nativeFolder)
{
    m_watch = std::make_unique<platform::FolderWatch>(QDir::cleanPath(nativeFolder));
    if (m_watch->active())
        return true;
    m_watch.reset();
    return false;
}

namespace {

// Some or None decide; Unknown leaves it to the next witness.
std::optional<bool> answer(platform::OpenWriters writers)
{
    switch (writers) {
    case platform::OpenWriters::Some:
        return true;
    case platform::OpenWriters::None:
        return false;
    case platform::OpenWriters::Unknown:
        break;
    }
    return std::nullopt;
}

} // namespace

bool InUseTest::inUse(const QString& nativePath)
{
    // The witnesses from the cheapest: the lease, the watch, the process table, the quiet period.
    if (const auto leased = answer(platform::openWriters(nativePath, false)))
        return *leased;
    const QFileInfo file(nativePath);
    if (m_watch && m_watch->active() && QDir::cleanPath(file.absolutePath()) == m_watch->folder()) {
        switch (m_watch->seen(file.fileName())) {
        case platform::FolderWatch::Seen::BeingWritten:
            return true;
        case platform::FolderWatch::Seen::Whole:
            return false;
        case platform::FolderWatch::Seen::Nothing:
            break;
        }
    }
    if (const auto seenInProcesses = answer(platform::openWriters(nativePath)))
        return *seenInProcesses;
    // Written before the watch began, or beyond its sight: a writer may only be pausing.
    const qint64 sinceChange = platform::msSinceChange(nativePath);
    return sinceChange >= 0 ? sinceChange < quietPeriodMs : false;
}
