#include "pipeline/ZipExtractor.h"

#include <QDir>
#include <QFileInfo>
#include <archive.h>
#include <archive_entry.h>
#include <memory>

namespace {

struct ReadCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteCloser {
    void operator()(archive* a) const { archive_write_free(a); }
};
using ReadArchive = std::unique_ptr<archive, ReadCloser>;
using WriteArchive = std::unique_ptr<archive, WriteCloser>;

constexpr size_t blockSize = 64 * 1024;

QString errorText(archive* a)
{
    const char* text = archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown archive error");
}

ReadArchive openArchive(const QString& nativeArchive, QString& error)
{
    ReadArchive reader(archive_read_new());
    if (!reader) {
        error = QStringLiteral("out of memory");
        return {};
    }
    archive_read_support_format_zip(reader.get());
    if (archive_read_open_filename(reader.get(), QFile::encodeName(nativeArchive).constData(), blockSize) !=
        ARCHIVE_OK) {
        error = errorText(reader.get());
        return {};
    }
    return reader;
}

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
    if (name.startsWith(QLatin1Char('/')) || (name.size() >= 2 && name.at(1) == QLatin1Char(':')))
        return QStringLiteral("absolute name");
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

} // namespace

QString ZipExtractor::check(const QString& nativeArchive) const
{
    QString error;
    ReadArchive reader = openArchive(nativeArchive, error);
    if (!reader)
        return error;
    std::unique_ptr<char[]> buffer(new char[blockSize]);
    archive_entry* entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            return {};
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            return errorText(reader.get());
        // Reading every byte checks each entry's checksum before anything is written.
        for (;;) {
            const la_ssize_t got = archive_read_data(reader.get(), buffer.get(), blockSize);
            if (got == 0)
                break;
            if (got < 0)
                return errorText(reader.get());
        }
        if (m_pump)
            m_pump();
    }
}

ZipExtractor::Result ZipExtractor::extract(const QString& nativeArchive, const QString& nativeFolder) const
{
    Result result;
    // The folder's real path: the symlink guard below walks every step of the target path.
    const QString base = QFileInfo(nativeFolder).canonicalFilePath();
    if (base.isEmpty() || !QFileInfo(base).isDir()) {
        result.error = QStringLiteral("folder not found");
        return result;
    }
    result.error = check(nativeArchive);
    if (!result.error.isEmpty())
        return result;

    ReadArchive reader = openArchive(nativeArchive, result.error);
    if (!reader)
        return result;
    WriteArchive writer(archive_write_disk_new());
    if (!writer) {
        result.error = QStringLiteral("out of memory");
        return result;
    }
    // Second guard behind the name checks. Absolute target paths are written on purpose (the
    // working folder is shared), so the absolute-path flag cannot be set here.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                     ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                     ARCHIVE_EXTRACT_NO_OVERWRITE);
    result.readable = true;

    // Files placed by this run: taken away again when the run fails, so that the archive,
    // which then stays for a later pass, is never half extracted.
    QStringList placed;
    archive_entry* entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
            result.error = errorText(reader.get());
            break;
        }
        if (m_pump)
            m_pump();
        const QString original = entryName(entry);
        QString name = original;
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString reason = refusalReason(name, entry);
        if (!reason.isEmpty()) {
            result.refused.append({original, reason});
            continue;
        }
        const bool isDir = archive_entry_filetype(entry) == AE_IFDIR;
        const QString target = QDir::cleanPath(base + QLatin1Char('/') + name);
        if (!target.startsWith(base + QLatin1Char('/'))) {
            if (!isDir || target != base)
                result.refused.append({original, QStringLiteral("leaves the folder")});
            continue;
        }
        const QFileInfo existing(target);
        if (!isDir && (existing.exists() || existing.isSymLink())) {
            result.refused.append({original, QStringLiteral("already exists")});
            continue;
        }
        archive_entry_copy_pathname(entry, QFile::encodeName(target).constData());
        // The agent must be able to read and delete what it extracted.
        archive_entry_set_perm(entry, isDir ? 0755 : 0644);
        if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN) {
            result.refused.append({original, errorText(writer.get())});
            continue;
        }
        bool written = true;
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        for (;;) {
            const int got = archive_read_data_block(reader.get(), &block, &size, &offset);
            if (got == ARCHIVE_EOF)
                break;
            if (got < ARCHIVE_WARN) {
                result.error = errorText(reader.get());
                written = false;
                break;
            }
            if (archive_write_data_block(writer.get(), block, size, offset) < ARCHIVE_WARN) {
                // A full disk or a failing one: the entry would be lost with the archive.
                result.error = original + QStringLiteral(": ") + errorText(writer.get());
                written = false;
                break;
            }
        }
        if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN && written) {
            result.error = original + QStringLiteral(": ") + errorText(writer.get());
            written = false;
        }
        if (written) {
            ++result.extracted;
            if (!isDir)
                placed.append(target);
        } else if (!isDir) {
            QFile::remove(target); // no half file where the job would be taken for whole
        }
        if (!result.error.isEmpty())
            break;
    }
    if (!result.error.isEmpty()) {
        for (const QString& file : placed)
            QFile::remove(file);
        result.extracted = 0;
    }
    return result;
}
