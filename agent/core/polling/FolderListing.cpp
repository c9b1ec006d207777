#include "polling/FolderListing.h"

#include "helpers/FileMask.h"

#include <QDirIterator>
#include <QFileInfo>

std::vector<FileList> ListFolder(const SpoolPath& folder, const QString& mask, int limit)
{
    std::vector<FileList> entries;
    if (limit == 0)
        return entries;
    QDirIterator it(folder.native(), QDir::Files | QDir::Hidden);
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
