#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>

// One entry of a local listing: the name without folder and the last-change time in the
// MS-DOS packed form (local time, 2-second steps; date in the high 16 bits).
struct FileList {
    QString Name;
    int32_t Time = 0;
    QByteArray nativeName = {}; // the name as the file system holds it; Name is its text
};

// The packed form of a local date and time; dates outside 1980..2107 are clamped to the ends.
int32_t DosDateTime(const QDateTime& local);

// Sort order of a listing: "T" by Time as signed values (oldest first), otherwise by Name with
// the letters a-z folded to capitals and compared code unit by code unit. -1, 0 or 1.
int CompareFileList(const FileList& a, const FileList& b, QChar sortOrder);
