#pragma once
#include "path/SpoolPath.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace platform {
class RegularFile;
}

// Where an archive stops looking like a delivery of print jobs.
struct ZipLimits {
    double freeShare = 0.5;                 // of the folder's free space the entries may take
    int64_t ratio = 200;                    // times the archive's size they may expand to
    int64_t ratioFloor = int64_t(16) << 20; // bytes below which the ratio is not asked
    int depth = 1;                          // 2: this archive came out of an archive
    int maxDepth = 2;                       // an archive at this depth may hold no archive
};

// Extracts a zip archive into a folder, whole or not at all. The archive is read through once
// before anything is written: its checksums, every entry's name and what the entries need.
// Names that would leave the folder (absolute names, ".." steps, links, special files) are
// refused and left out. A file that holds an entry's bytes already is left as it stands, so a
// run killed half way is completed. An entry that cannot be placed whole (its name taken on
// the disk or twice in the archive, a folder part that is a file) stops the run before a byte
// is written; so does an archive past the limits below. Each file is written out of sight and
// named only when it is whole; a failed write (a full disk) takes away everything the run
// placed. Never changes the working folder.
class ZipExtractor {
public:
    struct Refusal {
        QString entry;  // the name as the archive holds it
        QString reason; // why it was not extracted
    };
    using Limits = ZipLimits;
    enum class Outcome {
        Extracted,   // every entry placed, refused names aside
        Unreadable,  // not a zip, damaged or cut: nothing written
        NotWhole,    // conflicts name the entries that cannot be placed: nothing written
        OverLimits,  // a zip bomb by size, ratio or nesting: nothing written
        WriteFailed, // a write failed (a full disk): what the run placed is gone again
    };
    struct Result {
        Outcome outcome = Outcome::Unreadable;
        bool readable = false;      // false: the archive could not be read, error says why
        QString error;              // why the run did not extract, for every outcome but Extracted
        QList<Refusal> refused;     // names left out
        QList<Refusal> conflicts;   // NotWhole: the entries that cannot be placed
        QStringList inSubFolders;   // files placed below the folder, names as the archive holds them
        QStringList placedArchives; // native paths of archives placed in the folder itself
        int extracted = 0;          // entries written, folders included
        int64_t spaceNeeded = 0;    // bytes of disk the entries take
        QString failedFolder;       // WriteFailed: the native folder where writing failed
        bool outOfRoom = false;     // WriteFailed for want of room there, which may pass
    };

    // pump runs between entries so that window events keep going during a long archive.
    explicit ZipExtractor(std::function<void()> pump = {}, Limits limits = {})
        : m_pump(std::move(pump)), m_limits(limits)
    {
    }

    // The folder must exist.
    Result extract(const SpoolPath& archive, const SpoolPath& folder) const;
    // The same through the archive's open file: every read is of that file, whatever its name
    // holds meanwhile.
    Result extract(const platform::RegularFile& archive, const SpoolPath& folder) const;

    struct Planned;

private:
    bool survey(const platform::RegularFile& archive, const QString& base, QList<Planned>& plan,
                Result& result) const;
    void place(const platform::RegularFile& archive, const QString& base, const QList<Planned>& plan,
               Result& result) const;
    std::function<void()> m_pump;
    Limits m_limits;
};
