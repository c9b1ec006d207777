#pragma once
// Zip archives for the tests, written with libarchive's writer, which stores names exactly as
// given (links, backslashes and ".." steps included).
#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <archive.h>
#include <archive_entry.h>
#include <vector>

struct Entry {
    enum Kind { File, Folder, Symlink };
    Entry(QByteArray name, QByteArray data, Kind kind = File, QByteArray link = {})
        : name(std::move(name)), data(std::move(data)), kind(kind), link(std::move(link))
    {
    }
    QByteArray name;
    QByteArray data;
    Kind kind;
    QByteArray link;
};

// Writes a zip archive with libarchive's writer, which stores names exactly as given.
inline bool writeZip(const QString& path, const std::vector<Entry>& entries)
{
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    bool ok = archive_write_open_filename(a, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    for (const Entry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.constData());
        switch (e.kind) {
        case Entry::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, e.data.size());
            break;
        case Entry::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case Entry::Symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.link.constData());
            break;
        }
        archive_entry_set_perm(entry, 0644);
        ok = ok && archive_write_header(a, entry) == ARCHIVE_OK;
        if (e.kind == Entry::File && !e.data.isEmpty())
            ok = ok && archive_write_data(a, e.data.constData(), e.data.size()) == e.data.size();
        archive_entry_free(entry);
    }
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok;
}

// Data that does not compress, so that an archive has a size worth cutting.
inline QByteArray noise(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator(size);
    for (char& c : data)
        c = static_cast<char>(generator.bounded(256));
    return data;
}
