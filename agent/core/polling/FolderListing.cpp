#include "polling/FolderListing.h"

#include "helpers/FileMask.h"
#include "platform/NativePath.h"

#include <QDirIterator>
#include <QFileInfo>

std::vector<FileList> ListFolder(const QString& folder, const QString& mask, int limit)
{
    std::vector<FileList> entries;
    if (limit == 0)
        return entries;
    QDirIterator it(platform::nativePath(folder), QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (!MatchesFileMask(info.fileName(), mask))
            continue;
        entries.push_back(FileList{info.fileName(), DosDateTime(info.lastModified())});
        if (limit > 0 && int(entries.size()) >= limit)
            break;
    }
    return entries;
}
