#pragma once
#include "FtpInterrupt.h"

#include <Poco/Net/FTPClientSession.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Timespan.h>

#include <string>

// Poco's FTP session on a control connection that we opened ourselves, with one time-out
// for every reply, every data connection and every read of a transfer. Each data connection
// is added to interrupt before it is waited on. Worker thread only.
class FtpSession : public Poco::Net::FTPClientSession {
public:
    // Reads the server's greeting; a negative or missing greeting raises.
    FtpSession(const Poco::Net::StreamSocket& control, Poco::Timespan timeout, FtpInterrupt& interrupt);

    // The control connection, for an operation's interrupt.
    Poco::Net::StreamSocket controlSocket() const { return *_pControlSocket; }
    // How long the replies from now on may take (the data connections keep theirs).
    void shortenReplyTimeout(Poco::Timespan timeout);

    // Sends a command without argument and returns the reply's status (0: the server closed
    // the connection).
    int command(const std::string& command, std::string& response);
    // The same with one argument.
    int command(const std::string& command, const std::string& arg, std::string& response);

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

    Poco::Timespan m_timeout;
    FtpInterrupt& m_interrupt;
};
