/*
 * Keeps the sockets and the interrupted flag under one mutex, so an interrupt either finds a
 * socket in the list or is seen by the add that follows.
 */
#include "FtpInterrupt.h"

#include <Poco/Exception.h>

namespace {

void shutDown(Poco::Net::StreamSocket& socket)
{
    try {
        socket.shutdown();
    } catch (const Poco::Exception&) {
        // Not connected yet or already gone: nothing waits on it then.
    }
}

} // namespace

void FtpInterrupt::add(const Poco::Net::StreamSocket& socket)
{
    std::lock_guard lock(m_mutex);
    // The copy shares the caller's underlying socket, so shutting it down here ends the caller's
    // waits too.
    m_sockets.push_back(socket);
    if (m_interrupted)
        shutDown(m_sockets.back());
}

void FtpInterrupt::clear()
{
    std::lock_guard lock(m_mutex);
    m_sockets.clear();
}

void FtpInterrupt::remove(const Poco::Net::StreamSocket& socket)
{
    std::lock_guard lock(m_mutex);
    std::erase(m_sockets, socket);
}

bool FtpInterrupt::finish()
{
    std::lock_guard lock(m_mutex);
    m_sockets.clear();
    // clear() leaves the flag alone; it is taken and reset here, so one interrupt is reported
    // once.
    const bool interrupted = m_interrupted;
    m_interrupted = false;
    return interrupted;
}

void FtpInterrupt::interrupt()
{
    std::lock_guard lock(m_mutex);
    m_interrupted = true;
    for (Poco::Net::StreamSocket& socket : m_sockets)
        shutDown(socket);
}
