/*
 * Unpacks a zip in two passes over one open file, read through libarchive callbacks. The first
 * pass reads the entries' data, writes nothing and builds a plan with one item per entry, noting
 * refused names, conflicts and the space needed. Only when it ends within the limits and without
 * conflicts does the second pass open a fresh reader and write the files. That pass walks headers
 * and plan side by side, so the plan has to keep the archive's order and hold skipped entries too.
 * Both passes fill one Result, whose outcome also decides whether placed files are taken away
 * again.
 */
#include "pipeline/ZipExtractor.h"

#include "platform/PendingFile.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>
#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

// One entry of the archive as the survey found it, in the archive's order.
struct ZipExtractor::Planned {
    QString original;  // the name as the archive holds it
    QStringList steps; // the folders below the target folder
    QString name;      // the last part; empty for an entry that is the folder itself
    // Also set for a file whose bytes already stand on the disk.
    bool skip = false; // refused, or the target folder itself
    bool isDir = false;
    // The second pass compares this with the bytes it wrote, to notice an archive that changed in
    // between.
    int64_t size = 0; // bytes of data, as read
    std::optional<int64_t> modified;
};

namespace {

// Frees the reader on every early return; archive_read_free also closes it when it is still open.
struct ReadCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};
using ReadArchive = std::unique_ptr<archive, ReadCloser>;

constexpr size_t blockSize = 64 * 1024;

// libarchive returns null when it has recorded no error text, hence the fallback.
QString errorText(archive* a)
{
    const char* text = archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown archive error");
}

// Where libarchive reads: the one open archive file, at the reader's own offset.
struct ArchiveSource {
    const platform::RegularFile* file = nullptr;
    int64_t offset = 0;
    QByteArray block; // the last block handed out, alive until the next read
};

// Hands libarchive the next block; a return of 0 means the end of the file. libarchive reads
// straight from the returned pointer, so the bytes are kept in source->block and not in a local.
la_ssize_t readBlock(archive* a, void* data, const void** buffer)
{
    auto* source = static_cast<ArchiveSource*>(data);
    QString error;
    std::optional<QByteArray> bytes = source->file->readAt(source->offset, blockSize, &error);
    if (!bytes) {
        // The text goes through "%s" because a percent sign in it would otherwise be taken as a
        // format.
        archive_set_error(a, EIO, "%s", error.toLocal8Bit().constData());
        return ARCHIVE_FATAL;
    }
    source->block = std::move(*bytes);
    source->offset += source->block.size();
    *buffer = source->block.constData();
    return source->block.size();
}

// Returns the new position from the start. For a file of 1000 bytes, an offset of -22 from the end
// gives 978; a result below 0 is refused and leaves the position as it was.
la_int64_t seekTo(archive*, void* data, la_int64_t offset, int whence)
{
    auto* source = static_cast<ArchiveSource*>(data);
    const int64_t from = whence == SEEK_SET   ? 0
                         : whence == SEEK_CUR ? source->offset
                                              : source->file->identity().size;
    if (from + offset < 0)
        return ARCHIVE_FATAL;
    source->offset = from + offset;
    return source->offset;
}

// Moves ahead without reading, but not past the end: at offset 900 of 1000 bytes, a request for
// 300 moves 100 and returns 100.
la_int64_t skipOver(archive*, void* data, la_int64_t request)
{
    auto* source = static_cast<ArchiveSource*>(data);
    const int64_t step = std::clamp<int64_t>(source->file->identity().size - source->offset, 0, request);
    source->offset += step;
    return step;
}

// A reader of the archive through its open file: every pass over it reads the same file,
// whatever its name holds by then.
struct OpenArchive {
    // On the heap so that its address, which libarchive keeps, survives a move of this struct.
    // Declared before the reader because members are destroyed in reverse order.
    std::unique_ptr<ArchiveSource> source; // outlives the reader, which reads through it
    ReadArchive reader;
    archive* get() const { return reader.get(); }
    explicit operator bool() const { return bool(reader); }
};

// Returns an empty OpenArchive and sets error on failure. Only a pointer to file is kept, so file
// must outlive the returned reader.
OpenArchive openArchive(const platform::RegularFile& file, QString& error)
{
    if (!file.isOpen()) {
        error = QStringLiteral("the archive cannot be opened");
        return {};
    }
    OpenArchive opened{std::make_unique<ArchiveSource>(), ReadArchive(archive_read_new())};
    if (!opened.reader) {
        error = QStringLiteral("out of memory");
        return {};
    }
    opened.source->file = &file;
    archive* a = opened.get();
    // Zip is the only format enabled, so other archive kinds fail as unreadable.
    archive_read_support_format_zip(a);
    archive_read_set_callback_data(a, opened.source.get());
    archive_read_set_read_callback(a, readBlock);
    archive_read_set_seek_callback(a, seekTo);
    archive_read_set_skip_callback(a, skipOver);
    if (archive_read_open1(a) != ARCHIVE_OK) {
        // The text is taken before the return, which frees the reader that holds it.
        error = errorText(a);
        return {};
    }
    return opened;
}

// Prefers the UTF-8 name and falls back to the raw bytes in the local encoding when libarchive
// cannot supply one. With neither, the empty result is refused later as "no name".
QString entryName(archive_entry* entry)
{
    if (const char* utf8 = archive_entry_pathname_utf8(entry))
        return QString::fromUtf8(utf8);
    if (const char* raw = archive_entry_pathname(entry))
        return QString::fromLocal8Bit(raw);
    return {};
}

// Why an entry may not be placed under the folder, or "" when it may. The name uses "/".
QString refusalReason(const QString& name, archive_entry* entry)
{
    if (name.isEmpty())
        return QStringLiteral("no name");
    // The colon test catches drive names, also those without a slash, such as "C:job.ps".
    if (name.startsWith(QLatin1Char('/')) || (name.size() >= 2 && name.at(1) == QLatin1Char(':')))
        return QStringLiteral("absolute name");
    // Whole steps are compared, so "a..b" passes. "a/../b" is refused although it would clean to
    // "b", because this runs before cleanPath.
    const QStringList steps = name.split(QLatin1Char('/'));
    if (steps.contains(QStringLiteral("..")))
        return QStringLiteral("leaves the folder");
    if (archive_entry_hardlink(entry) || archive_entry_filetype(entry) == AE_IFLNK)
        return QStringLiteral("link");
    const auto type = archive_entry_filetype(entry);
    if (type != AE_IFREG && type != AE_IFDIR)
        return QStringLiteral("not a plain file");
    return {};
}

// Something other than a folder stands on the disk where the archive needs one.
bool blocksFolder(const QString& nativePath)
{
    const QFileInfo info(nativePath);
    // The link test comes first because exists() follows links and reports a dangling one as
    // absent.
    return info.isSymLink() || (info.exists() && !info.isDir());
}

bool isArchiveName(const QString& name)
{
    return name.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive);
}

// Rounds up to whole disk blocks: 5000 bytes with blocks of 4096 give 8192, and 0 stays 0. block
// must be above 0.
int64_t roundedUp(int64_t bytes, int64_t block)
{
    return (bytes + block - 1) / block * block;
}

} // namespace

// Returns false only when the archive cannot be read. True may still mean OverLimits or a filled
// conflicts list, so the caller has to check both before it places anything.
bool ZipExtractor::survey(const platform::RegularFile& archive, const QString& base, QList<Planned>& plan,
                          Result& result) const
{
    const OpenArchive reader = openArchive(archive, result.error);
    if (!reader)
        return false;

    const QStorageInfo storage(base);
    const int64_t block = storage.blockSize() > 0 ? storage.blockSize() : 4096;
    // Unknown free space counts as none, so an archive that needs any room is then over the
    // limits.
    const int64_t free = storage.bytesAvailable() > 0 ? storage.bytesAvailable() : 0;
    const int64_t archiveSize = archive.identity().size;
    const auto spaceAllowed = int64_t(double(free) * m_limits.freeShare);
    // With the default limits, an archive of 10,000 bytes would get 2,000,000 by ratio, so the
    // floor of 16 MiB applies; one of 1 MiB may expand to 200 MiB.
    const int64_t expansionAllowed = std::max(m_limits.ratioFloor, m_limits.ratio * archiveSize);
    int64_t expanded = 0;
    // Captures the running totals by reference, so each call judges their current state; an empty
    // text means within the limits.
    auto overLimits = [&]() -> QString {
        if (result.spaceNeeded > spaceAllowed)
            return QStringLiteral("needs at least %1 bytes, more than %2% of the %3 bytes free")
                .arg(result.spaceNeeded)
                .arg(qRound(m_limits.freeShare * 100))
                .arg(free);
        if (expanded > expansionAllowed)
            return QStringLiteral("expands to more than %1 times its size").arg(m_limits.ratio);
        return {};
    };

    QSet<QString> files;   // entries' paths below the folder
    QSet<QString> folders; // folders the entries need, named or implied
    // Conflicts are collected and the survey goes on, so that the result can name all of them and
    // not just the first.
    auto conflict = [&](const QString& entry, const QString& reason) {
        result.conflicts.append({entry, reason});
    };

    std::unique_ptr<char[]> buffer(new char[blockSize]);
    archive_entry* entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        // A warning still leaves a usable entry, so only harder errors end the survey.
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
            result.error = errorText(reader.get());
            return false;
        }
        Planned planned;
        planned.original = entryName(entry);
        planned.isDir = archive_entry_filetype(entry) == AE_IFDIR;
        if (archive_entry_mtime_is_set(entry))
            planned.modified = int64_t(archive_entry_mtime(entry));
        QString name = planned.original;
        // Done before the refusal check, so that "..\\job.ps" is split into steps and refused like
        // its slash form.
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString reason = refusalReason(name, entry);
        if (!reason.isEmpty()) {
            result.refused.append({planned.original, reason});
            // The data of a refused entry is still read below, so its checksum and its expansion
            // count as well.
            planned.skip = true;
        } else {
            // Folds "./a//b" to "a/b" and drops the final slash of a folder name, which would
            // otherwise leave an empty last step.
            const QString relative = QDir::cleanPath(name);
            if (relative.isEmpty() || relative == QLatin1String(".")) {
                planned.skip = true; // the folder itself
            } else {
                // "a/b/job.ps" becomes the steps "a" and "b" and the name "job.ps".
                planned.steps = relative.split(QLatin1Char('/'));
                planned.name = planned.steps.takeLast();
            }
        }
        // A file that holds exactly this entry's bytes already (placed by a run that was killed
        // before it could delete the archive) is left as it is: the rest of the archive can follow.
        std::unique_ptr<QFile> present;
        if (!planned.skip && !planned.isDir) {
            const QFileInfo info(base + QLatin1Char('/') +
                                 (planned.steps + QStringList{planned.name}).join('/'));
            if (info.isFile() && !info.isSymLink()) {
                present = std::make_unique<QFile>(info.filePath());
                // A file that cannot be opened counts as different, and so ends up as an "already
                // exists" conflict.
                if (!present->open(QIODevice::ReadOnly))
                    present.reset();
            }
        }
        // Stays true while the disk file matches block by block. The atEnd test further down is
        // needed too, as a longer file that merely starts with these bytes would match so far; for
        // an empty entry it is the only test.
        bool identical = present != nullptr;
        // Reading every byte checks each entry's checksum before anything is written.
        for (;;) {
            const la_ssize_t got = archive_read_data(reader.get(), buffer.get(), blockSize);
            if (got == 0)
                break;
            if (got < 0) {
                result.error = errorText(reader.get());
                return false;
            }
            if (identical) {
                const QByteArray there = present->read(got);
                identical =
                    there.size() == got && std::memcmp(there.constData(), buffer.get(), size_t(got)) == 0;
            }
            planned.size += got;
            expanded += got;
            if (expanded > expansionAllowed || result.spaceNeeded + planned.size > spaceAllowed) {
                // A bomb is stopped here, before it costs the time of its whole expansion.
                result.spaceNeeded += roundedUp(planned.size, block);
                result.outcome = Outcome::OverLimits;
                // The size was added to spaceNeeded, rounded up, just before, so whichever limit
                // tripped is still exceeded here and the text is not empty.
                result.error = overLimits();
                return true;
            }
        }
        if (!planned.skip) {
            QString folder;
            bool folderBlocked = false;
            // Grows the path step by step, "a" and then "a/b", testing each part. Only the first
            // blocked part is reported, so an entry yields one conflict here, but all its folders
            // are still counted.
            for (const QString& step : planned.steps) {
                folder += folder.isEmpty() ? step : QLatin1Char('/') + step;
                if (!folderBlocked &&
                    (files.contains(folder) || blocksFolder(base + QLatin1Char('/') + folder))) {
                    conflict(planned.original, QStringLiteral("a folder part is a file"));
                    folderBlocked = true;
                }
                // Each folder costs one block the first time it is needed, even if it already
                // exists on the disk, so the sum may be too high but leaves no folder out.
                if (!folders.contains(folder)) {
                    folders.insert(folder);
                    result.spaceNeeded += block;
                }
            }
            const QString relative =
                folder.isEmpty() ? planned.name : folder + QLatin1Char('/') + planned.name;
            const QString target = base + QLatin1Char('/') + relative;
            if (!folderBlocked) {
                // Names taken twice come first, so a second entry of the same name is a conflict
                // even when its bytes match the disk. A folder entry may repeat a known folder,
                // and an existing folder on the disk does not block it.
                if (files.contains(relative) || (!planned.isDir && folders.contains(relative)))
                    conflict(planned.original, QStringLiteral("two entries with one name"));
                else if (identical && present->atEnd())
                    planned.skip = true;
                else if (planned.isDir ? blocksFolder(target)
                                       : (QFileInfo::exists(target) || QFileInfo(target).isSymLink()))
                    conflict(planned.original, QStringLiteral("already exists"));
            }
            if (planned.isDir) {
                if (!folders.contains(relative)) {
                    folders.insert(relative);
                    result.spaceNeeded += block;
                }
            } else {
                // Recorded for skipped files as well, so that a later entry of the same name, or
                // one that needs this path as a folder, is found.
                files.insert(relative);
                if (!planned.skip)
                    result.spaceNeeded += roundedUp(planned.size, block);
                // Only archives placed directly in the target folder count. With the default
                // maxDepth of 2, an archive at depth 1 may hold one, and an archive at depth 2 may
                // not.
                if (planned.steps.isEmpty() && isArchiveName(planned.name) &&
                    m_limits.depth >= m_limits.maxDepth) {
                    result.outcome = Outcome::OverLimits;
                    result.error = QStringLiteral("holds an archive, nested deeper than %1 levels")
                                       .arg(m_limits.maxDepth);
                    return true;
                }
            }
        }
        // Skipped entries are added too: the second pass reads one header for each item.
        plan.append(planned);
        if (!overLimits().isEmpty()) {
            result.outcome = Outcome::OverLimits;
            result.error = overLimits();
            return true;
        }
        if (m_pump)
            m_pump();
    }
    return true;
}

// Expects result.outcome to be Extracted on entry and leaves it so on success. Any other value at
// the end triggers the removal of what was placed.
void ZipExtractor::place(const platform::RegularFile& archive, const QString& base,
                         const QList<Planned>& plan, Result& result) const
{
    const OpenArchive reader = openArchive(archive, result.error);
    if (!reader) {
        result.outcome = Outcome::Unreadable;
        return;
    }
    // What this run placed: taken away again when it fails, so that the archive, which then
    // stays, is never half extracted.
    QStringList placed;
    // Passed to the calls that make folders; the cleanup removes just the folders listed here.
    QStringList createdFolders;
    auto fail = [&](Outcome outcome, const QString& error) {
        result.outcome = outcome;
        result.error = error;
    };
    archive_entry* entry = nullptr;
    for (const Planned& planned : plan) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
            // Running out of headers before the plan ends means that the archive no longer matches
            // the survey.
            fail(Outcome::Unreadable,
                 status == ARCHIVE_EOF ? QStringLiteral("the archive changed") : errorText(reader.get()));
            break;
        }
        if (m_pump)
            m_pump();
        // The entry's data needs no reading here, as the next header call passes over it.
        if (planned.skip)
            continue;
        QString error;
        if (planned.isDir) {
            if (!platform::makeFoldersBelow(base, planned.steps + QStringList{planned.name}, createdFolders,
                                            error)) {
                result.failedFolder = base;
                fail(Outcome::WriteFailed, planned.original + QStringLiteral(": ") + error);
                break;
            }
            ++result.extracted;
            continue;
        }
        const QString folder =
            planned.steps.isEmpty() ? base : base + QLatin1Char('/') + planned.steps.join(QLatin1Char('/'));
        platform::PendingFile file;
        bool whole = file.begin(base, planned.steps, createdFolders, error);
        int64_t written = 0;
        while (whole) {
            const void* data = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            // Blocks come with their own offset in the file, which is handed on to write.
            const int got = archive_read_data_block(reader.get(), &data, &size, &offset);
            if (got == ARCHIVE_EOF)
                break;
            if (got != ARCHIVE_OK) {
                fail(Outcome::Unreadable, errorText(reader.get()));
                whole = false;
                break;
            }
            // A failed write ends the loop with only error set; the outcome is filled in after the
            // switch.
            whole = file.write(static_cast<const char*>(data), size, offset, error);
            written += la_int64_t(size);
        }
        if (whole && written != planned.size) {
            fail(Outcome::Unreadable, QStringLiteral("the archive changed"));
            whole = false;
        }
        if (whole) {
            // The continue in the Done case goes on with the next entry. The breaks of the other
            // cases leave only the switch and reach the failure code below.
            switch (file.place(planned.name, planned.modified, error)) {
            case platform::PendingFile::Placed::Done:
                placed.append(folder + QLatin1Char('/') + planned.name);
                ++result.extracted;
                if (!planned.steps.isEmpty())
                    result.inSubFolders.append(planned.original);
                else if (isArchiveName(planned.name))
                    result.placedArchives.append(placed.last());
                continue;
            case platform::PendingFile::Placed::NameTaken:
                // Another writer took the name since the survey.
                result.conflicts.append({planned.original, QStringLiteral("already exists")});
                fail(Outcome::NotWhole, QStringLiteral("cannot be extracted whole"));
                break;
            case platform::PendingFile::Placed::Failed:
                whole = false;
                break;
            }
        }
        // An outcome still at Extracted means that begin, write or place failed without calling
        // fail. The other failures have set their own outcome, which must not be overwritten.
        if (result.outcome == Outcome::Extracted) {
            // A full disk or a failing one: the entry would be lost with the archive.
            result.failedFolder = folder;
            result.outOfRoom = file.outOfRoom();
            fail(Outcome::WriteFailed, planned.original + QStringLiteral(": ") + error);
        }
        break;
    }
    if (result.outcome != Outcome::Extracted) {
        for (const QString& file : placed)
            QFile::remove(file);
        // Newest first, so that inner folders go before the ones around them. rmdir removes only
        // empty folders, so one that has meanwhile received other files stays.
        for (auto folder = createdFolders.crbegin(); folder != createdFolders.crend(); ++folder)
            QDir().rmdir(*folder);
        // Refusals, conflicts and the error stay for the caller; only the record of files that are
        // gone again is cleared.
        result.extracted = 0;
        result.inSubFolders.clear();
        result.placedArchives.clear();
    }
}

ZipExtractor::Result ZipExtractor::extract(const SpoolPath& archive, const SpoolPath& folder) const
{
    // Lives until the other overload returns, which covers both passes.
    const platform::RegularFile opened(archive.bytes());
    return extract(opened, folder);
}

// The outcome starts as Unreadable, so a missing folder or a failed survey can return at once
// without setting it.
ZipExtractor::Result ZipExtractor::extract(const platform::RegularFile& archive,
                                           const SpoolPath& folder) const
{
    const QString nativeFolder = folder.native();
    Result result;
    // The folder's real path: the walk below opens every step beneath it without following links.
    const QString base = QFileInfo(nativeFolder).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist.
    if (base.isEmpty() || !QFileInfo(base).isDir()) {
        result.error = QStringLiteral("folder not found");
        return result;
    }
    QList<Planned> plan;
    if (!survey(archive, base, plan, result))
        return result; // unreadable
    result.readable = true;
    // Tested before the conflicts, because a survey stopped by a limit has not seen the whole
    // archive and its conflict list may be incomplete.
    if (result.outcome == Outcome::OverLimits)
        return result;
    if (!result.conflicts.isEmpty()) {
        result.outcome = Outcome::NotWhole;
        result.error = QStringLiteral("cannot be extracted whole");
        return result;
    }
    // Has to be set before place, which takes any other value for a failure and would remove its
    // own files.
    result.outcome = Outcome::Extracted;
    place(archive, base, plan, result);
    if (result.outcome == Outcome::Unreadable)
        result.readable = false;
    return result;
}
