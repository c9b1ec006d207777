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
    // The mask is matched against the name's text before the file is looked at: the archive
    // listing of a large drop folder looks at its archives only.
    QString name;
    const auto wanted = [&name, &mask](const QByteArray& bytes) {
        name = QFile::decodeName(bytes);
        return MatchesFileMask(name, mask);
    };
    const auto found = [&](platform::ListedFile file) {
        // The entry keeps the name's bytes.
        if (FileKind::isNeverTaken(name)) {
            if (neverTaken)
                neverTaken->push_back(FileList{name, DosDateTime(file.modified), std::move(file.name)});
            return true;
        }
        entries.push_back(FileList{name, DosDateTime(file.modified), std::move(file.name)});
        return limit < 0 || int(entries.size()) < limit;
    };
    platform::listRegularFiles(folder.bytes(), wanted, found);
    return entries;
}
