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
    return inUse(SpoolPath::fromNative(nativePath));
}

bool InUseTest::inUse(const SpoolPath& path, const platform::RegularFile* held)
{
    const QByteArray& nativePath = path.bytes();
    // The watch is read on every test, also where the lease answers, so that its queue never
    // overflows into lost knowledge while only the agent's own files come by.
    platform::FolderWatch::Seen watched = platform::FolderWatch::Seen::Nothing;
    const QFileInfo file(path.native());
    if (m_watch && m_watch->active() && QDir::cleanPath(file.absolutePath()) == m_watch->folder())
        watched = m_watch->seen(path.nameBytes());

    const int heldDescriptor =
        held && held->isOpen() && held->isNamedBy(nativePath) ? held->descriptor() : -1;
    auto writers = [&](bool searchProcesses) {
        return heldDescriptor >= 0 ? platform::openWritersOfHeld(heldDescriptor, searchProcesses)
                                   : platform::openWriters(nativePath, searchProcesses);
    };
    // The witnesses from the cheapest: the lease, the watch, the process table, the quiet period.
    if (const auto leased = answer(writers(false)))
        return *leased;
    switch (watched) {
    case platform::FolderWatch::Seen::BeingWritten:
        return true;
    case platform::FolderWatch::Seen::Whole:
        return false;
    case platform::FolderWatch::Seen::Nothing:
        break;
    }
    if (const auto seenInProcesses = answer(writers(true)))
        return *seenInProcesses;
    // Written before the watch began, or beyond its sight: a writer may only be pausing.
    const qint64 sinceChange = platform::msSinceChange(nativePath);
    return sinceChange >= 0 ? sinceChange < quietPeriodMs : false;
}
