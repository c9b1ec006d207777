#include "ControlSocket.h"

#include <Poco/Net/SecureStreamSocketImpl.h>
#include <Poco/Net/StreamSocketImpl.h>

#include <utility>

namespace ControlSocket {

namespace {

// The bytes of the reply in progress (from the last command sent), and whether the server has
// already ended the stream.
class ReplyBound {
public:
    void sent(int bytes)
    {
        if (bytes > 0)
            m_replyBytes = 0;
    }
    int received(int bytes)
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
        return bytes;
    }

private:
    std::size_t m_replyBytes = 0;
    bool m_ended = false;
};

// A control socket of Poco's kind (plain or TLS) whose every byte goes through the bound.
template <typename Socket> class Bounded : public Socket {
public:
    template <typename... Args> explicit Bounded(Args&&... args) : Socket(std::forward<Args>(args)...) {}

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
        return m_bound.received(Socket::receiveBytes(buffer, length, flags));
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

Poco::Net::StreamSocket plain(Poco::Net::SocketAddress::Family family)
{
    return Poco::Net::StreamSocket(new Bounded<Poco::Net::StreamSocketImpl>(family));
}

Poco::Net::StreamSocket secured(const Poco::Net::StreamSocket& control, const std::string& hostName,
                                Poco::Net::Context::Ptr context)
{
    auto* impl = new SecureControl(static_cast<Poco::Net::StreamSocketImpl*>(control.impl()), context);
    Poco::Net::StreamSocket socket(impl); // owns it from here, also when the handshake raises
    impl->handshake(hostName);
    return socket;
}

} // namespace ControlSocket
