/*
 * Serves reads from the stream's own buffer and receives from the socket only when that is empty,
 * so that each receive can be held against the pace floor.
 */
#include "FtpDataReader.h"

#include "FtpSocketError.h"

#include <algorithm>

FtpDataReader::FtpDataReader(std::istream& in, std::chrono::milliseconds window, QString operation)
    : m_data(*in.rdbuf()), m_floor(window), m_operation(std::move(operation))
{
}

std::size_t FtpDataReader::read(char* buffer, std::size_t size)
{
    std::size_t filled = 0;
    while (filled < size) {
        std::streamsize ready = m_data.in_avail();
        if (ready <= 0) {
            // One receive from the socket: whatever the server has sent by now, or the end.
            if (m_data.sgetc() == std::char_traits<char>::eof())
                break;
            ready = m_data.in_avail();
            if (!m_floor.arrived(static_cast<std::size_t>(ready), std::chrono::steady_clock::now()))
                throw FtpSocketError(m_operation + QStringLiteral(": ") + m_floor.shortfall());
        }
        // Asks for no more than is buffered, so sgetn does not receive past the pace check: with
        // 10 bytes ready and 4 wanted it takes 4, and the rest wait for the next read.
        const auto wanted = std::min(ready, static_cast<std::streamsize>(size - filled));
        filled += static_cast<std::size_t>(m_data.sgetn(buffer + filled, wanted));
    }
    return filled;
}
