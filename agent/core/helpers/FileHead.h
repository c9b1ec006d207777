#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

namespace platform {
class RegularFile;
}

// The first bytes of an open spool file, read once: the type sniff and the output tag scan both
// look at them, and what a scan needs beyond them is read on from the same descriptor, chunk by
// chunk. The file must outlive the head. Reads never move the descriptor's position.
class FileHead {
public:
    // What one read takes: the sniff needs its first block (4 KB), and a spool file's first ten
    // lines fit well within it.
    static constexpr qint64 HeadBytes = 64 * 1024;

    explicit FileHead(const platform::RegularFile& file);

    // The head; empty when the file is empty or could not be read.
    const QByteArray& bytes() const { return m_bytes; }
    bool readFailed() const { return m_failed; }
    // The system's reason for the last failed read.
    const QString& readError() const { return m_error; }
    // The head holds the whole file.
    bool wholeFile() const { return m_atEnd && !m_failed; }

    // The next up to HeadBytes after what was read so far (the first call gives the head itself):
    // empty at the end of the file, nothing at all when the read failed.
    std::optional<QByteArray> nextChunk();

    // Reads made on the file so far, for the tests.
    int reads() const { return m_reads; }

private:
    std::optional<QByteArray> readAt(qint64 offset);

    const platform::RegularFile& m_file;
    QByteArray m_bytes;
    QString m_error;
    qint64 m_nextOffset = 0; // of the chunk read next
    bool m_headGiven = false;
    bool m_failed = false;
    bool m_atEnd = false;
    int m_reads = 0;
};
