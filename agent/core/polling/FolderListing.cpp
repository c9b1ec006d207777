#include "polling/FolderListing.h"

#include "helpers/FileMask.h"
#include "pipeline/FileKind.h"
#include "platform/SpoolFiles.h"

#include <QFile>

std::vector<FileList> ListFolder(const SpoolPath& folder, const QString& mask, int limit,
                                 std::vector<FileList>* neverTaken)
{
    std::vector<FileList> entries;
    if (limit == 0)
        return entries;
    for (const platform::ListedFile& file : platform::regularFiles(folder.bytes())) {
        // The mask is matched against the name's text; the entry keeps its bytes.
        const QString name = QFile::decodeName(file.name);
        if (!MatchesFileMask(name, mask))
            continue;
        if (FileKind::isNeverTaken(name)) {
            if (neverTaken)
                neverTaken->push_back(FileList{name, DosDateTime(file.modified), file.name});
            continue;
        }
        entries.push_back(FileList{name, DosDateTime(file.modified), file.name});
        if (limit > 0 && int(entries.size()) >= limit)
            break;
    }
    return entries;
}
