/*
 * Splits the data into lines byte by byte and keeps the unfinished line between feeds, so a chunk
 * may end anywhere in a name.
 */
#include "FtpNameListing.h"

void FtpNameListing::feed(const char* data, std::size_t size)
{
    m_bytes += size;
    if (tooLong())
        return;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (c == '\n') {
            endLine();
            continue;
        }
        if (m_overlong)
            continue;
        // A CR counts too: 4096 bytes and LF are kept, 4096 bytes and CR LF are dropped whole.
        if (static_cast<std::size_t>(m_line.size()) >= MaxNameBytes) {
            m_overlong = true;
            m_line.clear();
            continue;
        }
        m_line.append(c);
    }
}

QStringList FtpNameListing::finish()
{
    endLine();
    return m_names;
}

void FtpNameListing::endLine()
{
    if (m_line.endsWith('\r'))
        m_line.chop(1);
    if (!m_overlong && !m_line.isEmpty())
        m_names << QString::fromUtf8(m_line);
    m_line.clear();
    m_overlong = false;
}
