#pragma once
#include <Poco/Net/StreamSocket.h>

#include <mutex>
#include <vector>

// The sockets of the FTP operation in progress, so that another thread can cut it short: a
// socket shut down under a blocked connect, read or write makes it fail at once, as a lost
// connection does. The worker adds each socket before it waits on it and takes them all out
// before it closes one (so a shut-down never reaches a closed, reused descriptor). Thread-safe.
class FtpInterrupt {
public:
    // Worker thread. A socket added after interrupt() is shut down at once.
    void add(const Poco::Net::StreamSocket& socket);
    // Worker thread: before a socket of the operation is closed, and when the operation ends.
    void clear();
    // Worker thread: before this one socket is closed while the operation goes on.
    void remove(const Poco::Net::StreamSocket& socket);
    // Worker thread, when the operation ends: whether it was interrupted; resets that.
    bool finish();

    // Any thread: shuts every socket of the operation down.
    void interrupt();

private:
    std::mutex m_mutex;
    std::vector<Poco::Net::StreamSocket> m_sockets;
    bool m_interrupted = false;
};
