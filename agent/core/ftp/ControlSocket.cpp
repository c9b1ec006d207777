#include "ControlSocket.h"

#include "TransferFloor.h"

#include <Poco/Net/SecureStreamSocketImpl.h>
#include <Poco/Net/StreamSocketImpl.h>

#include <cctype>
#include <utility>

namespace ControlSocket {

namespace {

// The bytes of the reply in progress (from the last command sent), whether the server has
// already ended the stream, and the pace of the reply: from its first byte to its last line
// it is held to the floor, and the next reply (a transfer's closing one after its data) starts
// a window of its own.
class ReplyBound {
public:
    explicit ReplyBound(std::chrono::milliseconds rateWindow) : m_floor(rateWindow) {}

    std::chrono::milliseconds rateWindow() const { return m_floor.window(); }

    void sent(int bytes)
    {
        if (bytes > 0) {
            m_replyBytes = 0;
            m_floor.restart();
        }
    }
    int received(const char* data, int bytes)
    {
        if (bytes <= 0) {
            // The first end is the reader's answer "closed"; a reader that asks again is still
            // inside a reply that will never end.
            if (m_ended)
                throw ControlReplyError("the server closed the connection inside its reply");
            m_ended = true;
            return bytes;
        }
        m_replyBytes += static_cast<std::size_t>(bytes);
        if (m_replyBytes > MaxReplyBytes)
            throw ControlReplyError("the server's reply goes on past " +
                                    std::to_string(MaxReplyBytes / (1024 * 1024)) + " MB");
        if (!m_floor.arrived(static_cast<std::size_t>(bytes), std::chrono::steady_clock::now()))
            throw ControlReplyError("the server's reply: " + m_floor.shortfall().toStdString());
        watchForLastLine(data, bytes);
        return bytes;
    }

private:
    // A reply ends with a line that starts with three digits not followed by "-", as Poco
    // reads it; the reply after it is paced on its own.
    void watchForLastLine(const char* data, int bytes)
    {
        for (int i = 0; i < bytes; ++i) {
            const char c = data[i];
            if (c == '\n') {
                const bool digits = m_head.size() >= 3 &&
                                    std::isdigit(static_cast<unsigned char>(m_head[0])) &&
                                    std::isdigit(static_cast<unsigned char>(m_head[1])) &&
                                    std::isdigit(static_cast<unsigned char>(m_head[2]));
                if (digits && (m_head.size() < 4 || m_head[3] != '-'))
                    m_floor.restart();
                m_head.clear();
            } else if (m_head.size() < 4) {
                m_head += c;
            }
        }
    }

    std::size_t m_replyBytes = 0;
    bool m_ended = false;
    TransferFloor m_floor;
    std::string m_head; // the first bytes of the line in progress
};

// A control socket of Poco's kind (plain or TLS) whose every byte goes through the bound.
template <typename Socket> class Bounded : public Socket {
public:
    template <typename... Args>
    explicit Bounded(std::chrono::milliseconds rateWindow, Args&&... args)
        : Socket(std::forward<Args>(args)...), m_bound(rateWindow)
    {
    }

    std::chrono::milliseconds rateWindow() const { return m_bound.rateWindow(); }

    using Socket::receiveBytes;
    using Socket::sendBytes;
    int sendBytes(const void* buffer, int length, int flags) override
    {
        const int sent = Socket::sendBytes(buffer, length, flags);
        m_bound.sent(sent);
        return sent;
    }
    int receiveBytes(void* buffer, int length, int flags) override
    {
        return m_bound.received(static_cast<const char*>(buffer),
                                Socket::receiveBytes(buffer, length, flags));
    }

private:
    ReplyBound m_bound;
};

class SecureControl : public Bounded<Poco::Net::SecureStreamSocketImpl> {
public:
    using Bounded::Bounded;
    void handshake(const std::string& hostName)
    {
        setPeerHostName(hostName);
        connectSSL();
    }
};

} // namespace

Poco::Net::StreamSocket plain(Poco::Net::SocketAddress::Family family, std::chrono::milliseconds rateWindow)
{
    return Poco::Net::StreamSocket(new Bounded<Poco::Net::StreamSocketImpl>(rateWindow, family));
}

Poco::Net::StreamSocket secured(const Poco::Net::StreamSocket& control, const std::string& hostName,
                                Poco::Net::Context::Ptr context)
{
    auto* plainImpl = dynamic_cast<Bounded<Poco::Net::StreamSocketImpl>*>(control.impl());
    if (!plainImpl)
        throw ControlReplyError("the control connection is not one of ours");
    auto* impl = new SecureControl(plainImpl->rateWindow(), plainImpl, context);
    Poco::Net::StreamSocket socket(impl); // owns it from here, also when the handshake raises
    impl->handshake(hostName);
    return socket;
}

} // namespace ControlSocket
