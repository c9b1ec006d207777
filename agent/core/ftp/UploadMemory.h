#pragma once
#include "UploadCheck.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>

// The upload check's memory as the copy that a restart starts receives it, so that a file the
// old copy saw settled is settled for the new one without the settle time once more. One line
// of text each: a header, the input it belongs to (server, port, user, folder), the moment it
// was written, a line per file (first seen, last seen, size, time, name; texts percent-encoded)
// and an end line with the count, so that a cut is seen. Times are the steady clock's
// nanoseconds, which every process of the machine shares.
//
// The receiver treats it as untrusted input: any fault of form, a name that the listing would
// refuse, a time in the future or out of order, another input, more than MaxFiles files or
// MaxBytes bytes, and the whole memory is refused: the new copy starts with none, as without it.
class UploadMemory {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    static constexpr qsizetype MaxFiles = 20000;
    static constexpr qint64 MaxBytes = 4 * 1024 * 1024;

    // The input that the memory is about: the same server, user and folder, or none of it counts.
    struct Input {
        QString host;
        int port = 0;
        QString user;
        QString folder;
        bool operator==(const Input& other) const = default;
    };

    // The memory of the files in their order, as many as the bounds allow: the first ones are
    // the ones the new copy comes to first.
    static QByteArray write(const Input& input, const QList<UploadCheck::Remembered>& files, TimePoint now);
    // The files of a memory written for `input` no later than `now`; nothing, with the reason,
    // when any of it is wrong.
    static std::optional<QList<UploadCheck::Remembered>> read(const QByteArray& bytes, const Input& input,
                                                              TimePoint now, QString* problem);
};
