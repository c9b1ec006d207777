/*
 * Reads the start of a file once at construction, then hands the content out in order: the kept
 * head first, later blocks from the offset that follows it.
 */
#include "helpers/FileHead.h"

#include "platform/RegularFile.h"

FileHead::FileHead(const platform::RegularFile& file) : m_file(file)
{
    std::optional<QByteArray> head = readAt(0);
    m_failed = !head;
    if (head)
        m_bytes = std::move(*head);
}

std::optional<QByteArray> FileHead::nextChunk()
{
    if (m_failed)
        return std::nullopt;
    if (!m_headGiven) {
        m_headGiven = true;
        m_nextOffset = m_bytes.size();
        return m_bytes;
    }
    if (m_atEnd)
        return QByteArray();
    // A file of exactly 65536 bytes still comes here once: its head was full, so only this empty
    // read shows the end.
    std::optional<QByteArray> chunk = readAt(m_nextOffset);
    // A failed read leaves the offset where it was.
    if (chunk)
        m_nextOffset += chunk->size();
    return chunk;
}

std::optional<QByteArray> FileHead::readAt(qint64 offset)
{
    ++m_reads;
    std::optional<QByteArray> chunk = m_file.readAt(offset, HeadBytes, &m_error);
    // A short read ends the file: no second read is needed to learn it.
    if (chunk && chunk->size() < HeadBytes)
        m_atEnd = true;
    return chunk;
}
