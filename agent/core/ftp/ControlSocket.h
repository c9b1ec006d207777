#pragma once
#include <Poco/Net/Context.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>

#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>

// The control connection of an FTP session, on sockets that bound what one reply may be.
// Poco reads a reply until its last line: a server that closes the connection inside a
// multi-line reply would keep that read turning at the end of the stream for ever, one that
// sends reply lines without end would grow it without bound, and one that trickles them a few
// bytes at a time, never long enough without one for the time-out, would hold it for ever.
// All three raise ControlReplyError instead; a reply is held to the transfers' floor
// (TransferFloor) from its first byte to its last line. Worker thread only.
namespace ControlSocket {

// What a server may send in answer to one command (the greeting counts as one).
constexpr std::size_t MaxReplyBytes = std::size_t(1) << 20;

// Raised from inside a reply's read: the session is out of step and must be given up.
class ControlReplyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An unconnected plain control socket of this address family; rateWindow: the floor's window.
Poco::Net::StreamSocket plain(Poco::Net::SocketAddress::Family family, std::chrono::milliseconds rateWindow);

// The connected plain control socket taken over by TLS (the handshake done, the certificate
// verified against hostName): from now on every byte crosses protected, under the same bounds.
Poco::Net::StreamSocket secured(const Poco::Net::StreamSocket& control, const std::string& hostName,
                                Poco::Net::Context::Ptr context);

} // namespace ControlSocket
