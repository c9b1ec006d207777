#include "FtpClient.h"

#include "ControlSocket.h"
#include "FtpDataReader.h"
#include "FtpError.h"
#include "FtpMachineListing.h"
#include "FtpNameListing.h"
#include "FtpSession.h"
#include "FtpSocketError.h"
#include "WorkFileError.h"
#include "helpers/FileMask.h"
#include "path/SpoolPath.h"
#include "platform/BrokenPipe.h"
#include "platform/ReplacingFile.h"

#include <Poco/Exception.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>

#include <QRegularExpression>
#include <array>
#include <cerrno>
#include <cstring>
#include <istream>

namespace {

constexpr int NoReply = 0; // Poco's status when the server closed the connection
constexpr int ServiceClosing = 421;
constexpr int CommandOkay = 200;
constexpr int FileStatus = 213;

Poco::Timespan toTimespan(std::chrono::milliseconds timeout)
{
    return Poco::Timespan(std::chrono::duration_cast<std::chrono::microseconds>(timeout).count());
}

QString fromPoco(const Poco::Exception& e)
{
    return QString::fromStdString(e.displayText());
}

// The session is given up: the rest of the listing is still on its way.
QString endlessListing(const char* operation)
{
    return QString::fromLatin1(operation) + QStringLiteral(": the server's listing goes on past %1 MB")
                                                .arg(FtpNameListing::MaxListingBytes / (1024 * 1024));
}

// Reads a listing's data connection to its end into `listing` and takes the server's closing
// reply. A listing without end gives the session up.
template <typename Listing>
void readListing(FtpSession& s, std::istream& in, std::chrono::milliseconds rateWindow, Listing& listing,
                 const char* operation)
{
    FtpDataReader data(in, rateWindow, QString::fromLatin1(operation));
    std::array<char, 16384> buffer;
    while (const std::size_t got = data.read(buffer.data(), buffer.size())) {
        listing.feed(buffer.data(), got);
        if (listing.tooLong())
            throw FtpSocketError(endlessListing(operation));
    }
    s.closeData();
    s.endList();
}

// The server's own reply inside a refusal that Poco raised: Poco puts it after its own words
// and ": " ("Login denied: 530 Login incorrect.").
QString replyOf(const Poco::Net::FTPException& e)
{
    static const QRegularExpression reply(QStringLiteral(": (\\d{3}[ -].*)$"),
                                          QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = reply.match(QString::fromStdString(e.message()));
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

} // namespace

FtpClient::FtpClient(std::chrono::milliseconds stallTimeout, std::chrono::milliseconds rateWindow)
    : m_timeout(stallTimeout), m_rateWindow(rateWindow)
{
    platform::ignoreBrokenPipeSignal();
    m_closeGrace.setSingleShot(true);
    m_closeGrace.setInterval(CloseGrace);
    QObject::connect(&m_closeGrace, &QTimer::timeout, &m_closeGrace, [this] {
        if (m_inOperation || aheadRunning())
            m_interrupt.interrupt();
    });
}

FtpClient::~FtpClient()
{
    // The polite end of a still open session waits for the server, briefly: the agent is
    // ending. No window event may run meanwhile, the program around the client is going away.
    if (m_ahead && m_ahead->started.asked()) {
        m_interrupt.interrupt();
        try {
            m_worker.finish(m_ahead->started, BlockingWorker::Wait::WithoutEvents);
        } catch (...) {
            // Cut short: the file stays on the server.
        }
    }
    const auto end = [this] {
        if (m_session)
            m_session->shortenReplyTimeout(toTimespan(CloseGrace));
        m_session.reset();
    };
    m_worker.run(end, BlockingWorker::Wait::WithoutEvents);
}

void FtpClient::stopWaitingAtClose()
{
    m_closing = true;
    if (m_inOperation || aheadRunning())
        m_closeGrace.start();
}

void FtpClient::interruptible(const QString& name, const std::function<void()>& operation)
{
    try {
        if (m_session)
            m_interrupt.add(m_session->controlSocket());
        operation();
    } catch (const AgentError&) {
        if (m_interrupt.finish()) {
            drop();
            throw FtpSocketError(name + QStringLiteral(": cut short, the agent is closing"));
        }
        throw;
    }
    // Done, but its connection may have been shut down just after.
    if (m_interrupt.finish())
        drop();
}

namespace {

// While an operation runs, a close starts its grace time; its end stops it.
struct InOperation {
    bool& flag;
    QTimer& grace;
    InOperation(bool& inOperation, QTimer& closeGrace, bool closing) : flag(inOperation), grace(closeGrace)
    {
        if (closing)
            grace.start();
        flag = true;
    }
    ~InOperation()
    {
        flag = false;
        grace.stop();
    }
};

} // namespace

void FtpClient::onWorker(const QString& name, const std::function<void()>& operation)
{
    settleAhead();
    const InOperation running(m_inOperation, m_closeGrace, m_closing);
    m_worker.run([&] { interruptible(name, operation); }, BlockingWorker::Wait::RunningEvents);
}

void FtpClient::GetAhead(const QString& remoteName, const SpoolPath& localPath, FtpTransferType type)
{
    settleAhead();
    m_ahead = Ahead{remoteName, {}, {}, nullptr};
    if (m_closing)
        m_closeGrace.start();
    Ahead* ahead = &*m_ahead;
    ahead->started = m_worker.start([this, ahead, remoteName, localPath, type] {
        const QString name = QStringLiteral("Get");
        interruptible(name,
                      [&] { mapped(name, [&] { ahead->done = download(remoteName, localPath, type); }); });
    });
}

void FtpClient::settleAhead()
{
    if (!m_ahead || !m_ahead->started.asked())
        return;
    const InOperation running(m_inOperation, m_closeGrace, m_closing);
    try {
        m_worker.finish(m_ahead->started, BlockingWorker::Wait::RunningEvents);
    } catch (...) {
        m_ahead->failure = std::current_exception();
    }
}

bool FtpClient::aheadRunning() const
{
    return m_ahead && m_ahead->started.asked() && !m_ahead->started.done();
}

FtpDownload FtpClient::TakeAhead()
{
    settleAhead();
    if (!m_ahead)
        throw FtpError(QStringLiteral("Get: nothing was fetched ahead"));
    const Ahead ahead = std::move(*m_ahead);
    m_ahead.reset();
    if (ahead.failure)
        std::rethrow_exception(ahead.failure);
    return ahead.done;
}

bool FtpClient::openAfterAhead()
{
    settleAhead();
    return isOpen();
}

FtpSession& FtpClient::session()
{
    if (!m_session)
        throw FtpSocketError(QStringLiteral("Not connected"));
    return *m_session;
}

void FtpClient::drop()
{
    if (m_session)
        m_session->abandon();
    m_session.reset();
    m_sessionType.reset();
    m_machineFacts.reset();
}

void FtpClient::mapped(const QString& name, const std::function<void()>& operation)
{
    try {
        operation();
        m_lastReplyAt = std::chrono::steady_clock::now();
    } catch (const FtpSocketError&) {
        drop();
        throw;
    } catch (const FtpError&) {
        throw;
    } catch (const Poco::Net::FTPException& e) {
        if (e.code() == NoReply || e.code() == ServiceClosing) {
            drop();
            throw FtpSocketError(name + QStringLiteral(": connection closed by the server"));
        }
        throw FtpError(name + QStringLiteral(": ") + fromPoco(e), replyOf(e));
    } catch (const Poco::TimeoutException&) {
        drop();
        throw FtpSocketError(name + QStringLiteral(": no progress within %1 ms").arg(m_timeout.count()));
    } catch (const Poco::IOException& e) {
        // Refused, reset, aborted, unreachable: every socket-level failure.
        drop();
        throw FtpSocketError(name + QStringLiteral(": ") + fromPoco(e));
    } catch (const Poco::Exception& e) {
        throw FtpError(name + QStringLiteral(": ") + fromPoco(e));
    } catch (const ControlSocket::ControlReplyError& e) {
        drop();
        throw FtpSocketError(name + QStringLiteral(": ") + QString::fromStdString(e.what()));
    } catch (const std::exception& e) {
        throw FtpError(name + QStringLiteral(": ") + QString::fromLocal8Bit(e.what()));
    }
}

void FtpClient::perform(const char* what, const std::function<void()>& operation)
{
    const QString name = QString::fromLatin1(what);
    onWorker(name, [&] { mapped(name, operation); });
}

void FtpClient::Connect(const QString& host, quint16 port, const QString& user, const QString& password)
{
    perform("Connect", [&] {
        drop();
        const Poco::Timespan timeout = toTimespan(m_timeout);
        const Poco::Net::SocketAddress address(host.toStdString(), port);
        // Made before it connects, so that a close can cut the connect short too.
        Poco::Net::StreamSocket control = ControlSocket::plain(address.family(), m_rateWindow);
        m_interrupt.add(control);
        control.connect(address, timeout);
        auto fresh = std::make_unique<FtpSession>(control, timeout, m_interrupt, m_tls);
        fresh->setPassive(m_passive);
        fresh->login(user.toStdString(), password.toStdString());
        fresh->protectDataConnections();
        m_session = std::move(fresh);
    });
}

void FtpClient::CheckForGracefulDisconnect()
{
    settleAhead(); // its reply is the latest
    if (m_session && std::chrono::steady_clock::now() - m_lastReplyAt < FreshReply)
        return;
    perform("CheckForGracefulDisconnect", [&] {
        std::string response;
        const int status = session().command("NOOP", response);
        // After a dead server Poco can answer 0 without raising: only 200 means alive.
        if (status == CommandOkay)
            return;
        drop();
        if (status == NoReply || status == ServiceClosing)
            throw FtpSocketError(
                QStringLiteral("CheckForGracefulDisconnect: connection closed by the server"));
        throw FtpError(QStringLiteral("CheckForGracefulDisconnect: ") + QString::fromStdString(response));
    });
}

void FtpClient::ChangeDir(const QString& folder)
{
    perform("ChangeDir", [&] { session().setWorkingDirectory(folder.toStdString()); });
}

void FtpClient::ChangeDirUp()
{
    perform("ChangeDirUp", [&] { session().cdup(); });
}

void FtpClient::Passive(bool on)
{
    m_passive = on;
    perform("Passive", [&] {
        if (m_session)
            m_session->setPassive(on);
    });
}

QStringList FtpClient::List(const QString& mask)
{
    QStringList names;
    perform("List", [&] {
        FtpSession& s = session();
        FtpNameListing listing;
        readListing(s, s.beginList(std::string(), false), m_rateWindow, listing, "List");
        for (const QString& name : listing.finish()) {
            if (MatchesFileMask(name, mask))
                names << name;
        }
    });
    return names;
}

void FtpClient::TransferType(FtpTransferType type)
{
    m_type = type;
}

FtpDownload FtpClient::Get(const QString& remoteName, const SpoolPath& localPath)
{
    FtpDownload done;
    perform("Get", [&] { done = download(remoteName, localPath, m_type); });
    return done;
}

FtpDownload FtpClient::download(const QString& remoteName, const SpoolPath& localPath, FtpTransferType type)
{
    FtpSession& s = session();
    if (m_sessionType != type) {
        s.setFileType(type == FtpTransferType::Ascii ? Poco::Net::FTPClientSession::TYPE_TEXT
                                                     : Poco::Net::FTPClientSession::TYPE_BINARY);
        m_sessionType = type;
    }
    // Written without a name or under a fresh unpredictable one beside the target, and put
    // in place only when complete: a broken download never leaves a partial spool file, and
    // a name that another user planted in a shared work folder (a link to a victim) is
    // replaced, never written through. Not flushed to disk, since the server keeps its copy
    // until the job has been handled.
    platform::ReplacingFile out(localPath.native(), platform::newFileMode());
    out.setFlushToDisk(false);
    if (!out.open())
        throw WorkFileError(localPath.shown(), QString::fromLocal8Bit(std::strerror(errno)));
    FtpDataReader in(s.beginDownload(remoteName.toStdString()), m_rateWindow, QStringLiteral("Get"));
    int writeError = 0;
    FtpDownload done;
    const bool text = type == FtpTransferType::Ascii;
    bool afterCr = false; // a pair may span two reads
    std::array<char, 65536> buffer;
    while (const std::size_t got = in.read(buffer.data(), buffer.size())) {
        // After a failed write the rest is still read, so the control channel stays in step.
        if (writeError == 0 && !out.write(buffer.data(), got))
            writeError = errno ? errno : EIO;
        done.bytes += static_cast<qint64>(got);
        if (text) {
            for (std::size_t i = 0; i < got; ++i) {
                if (buffer[i] == '\n' && afterCr)
                    ++done.lineEndPairs;
                afterCr = buffer[i] == '\r';
            }
        }
    }
    s.closeData();
    s.endDownload();
    if (writeError != 0)
        throw WorkFileError(localPath.shown(), QString::fromLocal8Bit(std::strerror(writeError)));
    if (!out.commit())
        throw WorkFileError(localPath.shown(), QString::fromLocal8Bit(std::strerror(errno)));
    return done;
}

QHash<QString, RemoteFacts> FtpClient::Facts(const QStringList& remoteNames)
{
    QHash<QString, RemoteFacts> facts;
    perform("Facts", [&] {
        FtpSession& s = session();
        if (remoteNames.isEmpty())
            return;
        if (machineFacts(s) && machineListingFacts(s, remoteNames, facts)) {
            // The listing may leave out a name that NLST showed (a link, an overlong line), and
            // an entry may lack a fact that FEAT promised: asked the classic way, so that every
            // look at a file states what the others state, however it was asked. One name that
            // MLST did not find is gone: nothing more to ask.
            QStringList rest;
            for (const QString& name : remoteNames) {
                const auto found = facts.constFind(name);
                if (found == facts.cend() ? remoteNames.size() > 1
                                          : !found->size || found->modified.isEmpty())
                    rest << name;
            }
            if (!rest.isEmpty())
                sizeAndTimeFacts(s, rest, facts);
            for (const QString& name : remoteNames)
                facts[name];
            return;
        }
        sizeAndTimeFacts(s, remoteNames, facts);
    });
    return facts;
}

bool FtpClient::FactsInOneListing()
{
    // Known once asked in this session: then it waits for nothing, not even a download ahead.
    if (!m_machineFacts)
        perform("Facts", [&] { machineFacts(session()); });
    return m_machineFacts.value_or(false);
}

namespace {

// A reply without a status (0) or a closing one (421) is a lost connection; any other refusal
// only leaves the fact unknown.
int askFact(FtpSession& s, const std::string& command, const std::string& arg, std::string& text)
{
    const int status = arg.empty() ? s.command(command, text) : s.command(command, arg, text);
    if (status == NoReply || status == ServiceClosing)
        throw Poco::Net::FTPException(command + " got no reply", text, status);
    return status;
}

} // namespace

bool FtpClient::machineFacts(FtpSession& s)
{
    if (!m_machineFacts) {
        std::string reply;
        m_machineFacts =
            askFact(s, "FEAT", std::string(), reply) / 100 == 2 && FtpMachineListing::offeredIn(reply);
    }
    return *m_machineFacts;
}

bool FtpClient::machineListingFacts(FtpSession& s, const QStringList& remoteNames,
                                    QHash<QString, RemoteFacts>& facts)
{
    try {
        if (remoteNames.size() == 1) {
            std::string reply;
            const int status = askFact(s, "MLST", remoteNames.first().toStdString(), reply);
            if (status / 100 == 5 && status != 550) {
                m_machineFacts = false; // not understood after all
                return false;
            }
            if (status / 100 == 2) {
                // There, but its entry may say less than FEAT promised (no size).
                facts.insert(remoteNames.first(),
                             FtpMachineListing::singleEntry(reply).value_or(RemoteFacts{}));
            }
            return true;
        }
        FtpMachineListing listing;
        readListing(s, s.beginMachineList(), m_rateWindow, listing, "Facts");
        const QHash<QString, RemoteFacts> listed = listing.finish();
        for (const QString& name : remoteNames) {
            const auto found = listed.constFind(name);
            if (found != listed.cend())
                facts.insert(name, *found);
        }
        return true;
    } catch (const Poco::Net::FTPException& e) {
        if (e.code() == NoReply || e.code() == ServiceClosing)
            throw;
        m_machineFacts = false; // refused: SIZE and MDTM from now on
        return false;
    }
}

void FtpClient::sizeAndTimeFacts(FtpSession& s, const QStringList& remoteNames,
                                 QHash<QString, RemoteFacts>& facts)
{
    std::string text;
    const auto value = [&text] { return QString::fromStdString(text).mid(4).trimmed(); };
    bool binary = m_sessionType == FtpTransferType::Binary;
    if (!binary) {
        m_sessionType.reset(); // a refused TYPE leaves it unknown
        binary = askFact(s, "TYPE", "I", text) == CommandOkay;
        if (binary)
            m_sessionType = FtpTransferType::Binary;
    }
    for (const QString& remoteName : remoteNames) {
        RemoteFacts& known = facts[remoteName];
        const std::string name = remoteName.toStdString();
        if (binary && !known.size && askFact(s, "SIZE", name, text) == FileStatus) {
            bool ok = false;
            const qint64 size = value().toLongLong(&ok);
            if (ok && size >= 0)
                known.size = size;
        }
        if (binary && known.modified.isEmpty() && askFact(s, "MDTM", name, text) == FileStatus)
            known.modified = value();
    }
}

void FtpClient::Quit()
{
    const auto quit = [this] {
        if (!m_session)
            return;
        // The connection is closed below: not one to shut down any more. After a close the
        // reply is awaited briefly instead.
        m_interrupt.clear();
        try {
            if (m_closing)
                m_session->shortenReplyTimeout(toTimespan(CloseGrace));
            m_session->close(); // QUIT, then the connection closes
        } catch (...) {
            // The session ends either way.
        }
        m_session.reset();
        m_sessionType.reset();
        m_machineFacts.reset();
    };
    onWorker(QStringLiteral("Quit"), quit);
}

void FtpClient::Delete(const QString& remoteName)
{
    perform("Delete", [&] {
        std::string response;
        const int status = session().command("DELE", remoteName.toStdString(), response);
        if (status == NoReply || status == ServiceClosing)
            throw Poco::Net::FTPException("DELE got no reply", response, status);
        if (status / 100 != 2) {
            const QString reply = QString::fromStdString(response).trimmed();
            throw FtpError(QStringLiteral("Delete: ") + reply, reply);
        }
    });
}
