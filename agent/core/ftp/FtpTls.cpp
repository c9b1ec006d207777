#include "FtpTls.h"

#include <Poco/Net/RejectCertificateHandler.h>
#include <Poco/Net/SSLManager.h>

#include <QFile>
#include <mutex>

Poco::Net::Context::Ptr FtpTls::clientContext() const
{
    // Poco's fallback for a certificate that does not verify is a handler from the
    // application's configuration, which may ask on the console: this one refuses.
    static std::once_flag initialised;
    std::call_once(initialised, [] {
        Poco::Net::initializeSSL();
        Poco::Net::Context::Params defaults;
        defaults.verificationMode = Poco::Net::Context::VERIFY_STRICT;
        defaults.loadDefaultCAs = true;
        Poco::Net::SSLManager::instance().initializeClient(
            nullptr, new Poco::Net::RejectCertificateHandler(false),
            new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, defaults));
    });
    Poco::Net::Context::Params params;
    params.verificationMode = Poco::Net::Context::VERIFY_STRICT;
    params.caLocation = QFile::encodeName(caFile).toStdString();
    params.loadDefaultCAs = caFile.isEmpty();
    return new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, params);
}
