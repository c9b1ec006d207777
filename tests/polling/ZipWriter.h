/*
 * Writes a zip file through libarchive, storing the entries in list order as plain files with mode
 * 0644.
 */
#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

// Test fixture helper: a zip archive holding the given files (name, content), written with libarchive.
inline void writeZip(const QString& path, const QList<QPair<QString, QByteArray>>& entries)
{
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    // A failed open returns from this helper only; the calling test carries on.
    ASSERT_EQ(archive_write_open_filename(a, path.toLocal8Bit().constData()), ARCHIVE_OK);
    for (const auto& [name, content] : entries) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.toUtf8().constData());
        // The size goes in before the header is written, because libarchive takes no more data for
        // an entry than its header announces.
        archive_entry_set_size(e, content.size());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_write_header(a, e);
        archive_write_data(a, content.constData(), size_t(content.size()));
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
}
