#include "FtpSession.h"

#include "ControlSocket.h"

#include <Poco/Exception.h>
#include <Poco/Net/DialogSocket.h>
#include <Poco/Net/FTPClientSession.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SSLException.h>
#include <Poco/Net/SecureStreamSocket.h>
#include <Poco/Net/SecureStreamSocketImpl.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/SocketStream.h>

using Poco::Net::FTPException;
using Poco::Net::SocketAddress;
using Poco::Net::StreamSocket;

FtpSession::FtpSession(const StreamSocket& control, Poco::Timespan timeout, FtpInterrupt& interrupt,
                       const FtpTls& tls)
    : FTPClientSession(control, false), m_timeout(timeout), m_interrupt(interrupt)
{
    // Poco's own greeting read would use its default time-out; read it under ours.
    setTimeout(timeout);
    _pControlSocket->setSendTimeout(timeout);
    std::string response;
    const int status = _pControlSocket->receiveStatusMessage(response);
    if (!isPositiveCompletion(status))
        throw FTPException("The server sent no greeting", response, status);
    if (tls.on)
        startTls(tls);
}

void FtpSession::startTls(const FtpTls& tls)
{
    m_tlsContext = tls.clientContext();
    m_tlsHostName = tls.hostName.toStdString();
    std::string response;
    const int status = sendCommand("AUTH TLS", response);
    // Never a fall back to plain FTP: the password would cross the network in the clear.
    if (!isPositiveCompletion(status))
        throw FTPException("The server refused TLS (AUTH TLS)", response, status);
    // The handshake verifies the certificate and its name against the host as given.
    *_pControlSocket = ControlSocket::secured(*_pControlSocket, m_tlsHostName, m_tlsContext);
}

void FtpSession::protectDataConnections()
{
    if (!m_tlsContext)
        return;
    std::string response;
    int status = sendCommand("PBSZ 0", response);
    if (isPositiveCompletion(status))
        status = sendCommand("PROT P", response);
    if (!isPositiveCompletion(status))
        throw FTPException("The server will not protect data connections (PROT P)", response, status);
}

StreamSocket FtpSession::secured(const StreamSocket& data)
{
    // Servers take a data connection only from the client of the control connection, which
    // they tell by its TLS session: the data connection resumes it.
    auto* control = dynamic_cast<Poco::Net::SecureStreamSocketImpl*>(_pControlSocket->impl());
    if (!control)
        throw Poco::Net::SSLException("The control connection lost its TLS");
    return Poco::Net::SecureStreamSocket::attach(data, m_tlsHostName, m_tlsContext,
                                                 control->currentSession());
}

int FtpSession::command(const std::string& command, std::string& response)
{
    return sendCommand(command, response);
}

int FtpSession::command(const std::string& command, const std::string& arg, std::string& response)
{
    return sendCommand(command, arg, response);
}

std::istream& FtpSession::beginMachineList()
{
    delete _pDataStream;
    _pDataStream = nullptr;
    _pDataStream = new Poco::Net::SocketStream(establishDataConnection("MLSD", std::string()));
    return *_pDataStream;
}

void FtpSession::closeData()
{
    if (!_pDataStream)
        return;
    // Taken out first: a socket is never shut down after its descriptor went back.
    if (m_data)
        m_interrupt.remove(*m_data);
    m_data.reset();
    _pDataStream->close();
}

void FtpSession::shortenReplyTimeout(Poco::Timespan timeout)
{
    if (_pControlSocket)
        _pControlSocket->setReceiveTimeout(timeout);
}

void FtpSession::abandon()
{
    // Taken out first: a socket is never shut down after its descriptor went back.
    m_interrupt.clear();
    m_data.reset();
    if (_pControlSocket)
        _pControlSocket->close();
    if (_pDataStream) {
        delete _pDataStream;
        _pDataStream = nullptr;
    }
}

StreamSocket FtpSession::establishDataConnection(const std::string& command, const std::string& arg)
{
    StreamSocket data = getPassive() ? passiveData(command, arg) : activeData(command, arg);
    m_data = data;
    // A transfer that makes no progress within the time-out fails instead of hanging.
    data.setReceiveTimeout(m_timeout);
    data.setSendTimeout(m_timeout);
    return m_tlsContext ? secured(data) : data;
}

StreamSocket FtpSession::passiveData(const std::string& command, const std::string& arg)
{
    const SocketAddress announced = sendPassiveCommand();
    // Only the port of the answer is used: the data connection goes to the host we are
    // already talking to, never to an address that the server names.
    const SocketAddress target(_pControlSocket->peerAddress().host(), announced.port());
    StreamSocket data(target.family());
    m_interrupt.add(data);
    data.connect(target, m_timeout);
    std::string response;
    const int status = sendWithArgument(command, arg, response);
    if (!isPositivePreliminary(status))
        throw FTPException(command + " command failed", response, status);
    return data;
}

StreamSocket FtpSession::activeData(const std::string& command, const std::string& arg)
{
    Poco::Net::ServerSocket listener(SocketAddress(_pControlSocket->address().host(), 0));
    sendPortCommand(listener.address());
    std::string response;
    const int status = sendWithArgument(command, arg, response);
    if (!isPositivePreliminary(status))
        throw FTPException(command + " command failed", response, status);
    if (!listener.poll(m_timeout, Poco::Net::Socket::SELECT_READ))
        throw Poco::TimeoutException("The server opened no data connection");
    return listener.acceptConnection();
}

int FtpSession::sendWithArgument(const std::string& command, const std::string& arg, std::string& response)
{
    // A listing of the current folder goes out as the bare command, which every server takes.
    if (arg.empty())
        return sendCommand(command, response);
    return sendCommand(command, arg, response);
}
