#pragma once
#include "FtpInterrupt.h"
#include "FtpTls.h"

#include <Poco/Net/Context.h>
#include <Poco/Net/FTPClientSession.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Timespan.h>

#include <optional>
#include <string>

// Poco's FTP session on a control connection that we opened ourselves, with one time-out
// for every reply, every data connection and every read of a transfer. Each data connection
// is added to interrupt before it is waited on. Worker thread only.
class FtpSession : public Poco::Net::FTPClientSession {
public:
    // Reads the server's greeting; a negative or missing greeting raises. With TLS on, the
    // control connection is protected (AUTH TLS) before a word of the login is sent; a server
    // that refuses, a failed handshake or a certificate that does not verify raises.
    FtpSession(const Poco::Net::StreamSocket& control, Poco::Timespan timeout, FtpInterrupt& interrupt,
               const FtpTls& tls = {});

    // With TLS on, after the login: every data connection protected too (PBSZ 0, PROT P), or
    // a raise.
    void protectDataConnections();

    // The control connection, for an operation's interrupt.
    Poco::Net::StreamSocket controlSocket() const { return *_pControlSocket; }
    // How long the replies from now on may take (the data connections keep theirs).
    void shortenReplyTimeout(Poco::Timespan timeout);

    // Sends a command without argument and returns the reply's status (0: the server closed
    // the connection).
    int command(const std::string& command, std::string& response);
    // The same with one argument.
    int command(const std::string& command, const std::string& arg, std::string& response);

    // The machine listing (MLSD) of the current folder, read like a name listing and ended
    // with endList().
    std::istream& beginMachineList();

    // Once a transfer's data have been read to their end, before endDownload() or endList():
    // closes the data connection, since a server may send its closing reply only when the
    // client has closed its side.
    void closeData();

    // Closes the connection without a word to the server: after a time-out or a socket
    // failure the control channel may be out of step, and a polite QUIT could wait again.
    void abandon();

protected:
    Poco::Net::StreamSocket establishDataConnection(const std::string& command,
                                                    const std::string& arg) override;

private:
    Poco::Net::StreamSocket passiveData(const std::string& command, const std::string& arg);
    Poco::Net::StreamSocket activeData(const std::string& command, const std::string& arg);
    int sendWithArgument(const std::string& command, const std::string& arg, std::string& response);

    void startTls(const FtpTls& tls);
    Poco::Net::StreamSocket secured(const Poco::Net::StreamSocket& data);

    Poco::Timespan m_timeout;
    FtpInterrupt& m_interrupt;
    Poco::Net::Context::Ptr m_tlsContext; // set while TLS is on
    std::string m_tlsHostName;
    std::optional<Poco::Net::StreamSocket> m_data; // of the transfer in progress, unprotected
};
