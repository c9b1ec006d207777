#include "pipeline/InUseTest.h"

#include "platform/FileInUse.h"

#include <QDir>
#include <QFileInfo>

bool InUseTest::watchFolder(const QString& nativeFolder)
{
    m_watch = std::make_unique<platform::FolderWatch>(QDir::cleanPath(nativeFolder));
    if (m_watch->active())
        return true;
    m_watch.reset();
    return false;
}

bool InUseTest::inUse(const QString& nativePath)
{
    switch (platform::openWriters(nativePath)) {
    case platform::OpenWriters::Some:
        return true;
    case platform::OpenWriters::None:
        return false;
    case platform::OpenWriters::Unknown:
        break;
    }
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
    // Written before the watch began, or beyond its sight: a writer may only be pausing.
    const qint64 sinceChange = platform::msSinceChange(nativePath);
    return sinceChange >= 0 ? sinceChange < quietPeriodMs : false;
}
