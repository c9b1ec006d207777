#pragma once
#include <QString>

#include <Poco/Net/Context.h>

// How the agent protects its FTP sessions ("-FTPS", "-CAFILE="): explicit TLS on the control
// connection (AUTH TLS) and on every data connection (PROT P). The server's certificate must
// verify against the system's trusted certificates, or against caFile alone when one is
// given, and must name hostName, the host as the operator wrote it.
struct FtpTls {
    bool on = false;
    QString caFile;
    QString hostName;

    // A client context that verifies strictly (also for a server on this machine) and never
    // asks anyone whether to accept a certificate that does not verify. Raises a Poco
    // exception when the CA file cannot be read.
    Poco::Net::Context::Ptr clientContext() const;
};
