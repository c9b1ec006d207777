#pragma once
#include "FtpDownload.h"
#include "FtpInterrupt.h"
#include "FtpTls.h"
#include "FtpTransferType.h"
#include "RemoteFacts.h"
#include "path/SpoolPath.h"
#include "worker/BlockingWorker.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>

class FtpSession;

// The agent's FTP client: the operations that the FTP pass uses and nothing else. Every
// operation runs on the client's own worker thread while the calling (window) thread keeps
// handling events. Failures raise FtpSocketError (refused, reset, closed, no progress
// within the time-out; the session is then dropped) or FtpError (everything else). The
// password is kept only for the login and never written anywhere.
class FtpClient {
public:
    static constexpr std::chrono::seconds DefaultStallTimeout{60};
    // After a close, how long an operation may still wait for the server.
    static constexpr std::chrono::milliseconds CloseGrace{500};

    // A session that answered this recently is taken as alive without a NOOP: a dead one
    // still shows at the next command, as a lost connection.
    static constexpr std::chrono::milliseconds FreshReply{1000};

    // stallTimeout: how long a reply, a connect or a transfer may make no progress.
    // rateWindow: a listing or download must bring TransferFloor::MinimumRate bytes a second
    // over each such window from its first byte, or it counts as a lost connection.
    explicit FtpClient(std::chrono::milliseconds stallTimeout = DefaultStallTimeout,
                       std::chrono::milliseconds rateWindow = DefaultStallTimeout);
    ~FtpClient();
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    // How the next Connect protects the session (off by default).
    void useTls(const FtpTls& tls) { m_tls = tls; }
    // Opens the control connection and logs in; an open session is dropped first.
    void Connect(const QString& host, quint16 port, const QString& user, const QString& password);
    // Raises unless the session is open and either answered within FreshReply or answers NOOP
    // with 200.
    void CheckForGracefulDisconnect();
    void ChangeDir(const QString& folder);
    void ChangeDirUp();
    // Data connections opened by the client (PASV) or by the server (PORT).
    void Passive(bool on);
    bool passive() const { return m_passive; }
    // Names in the current folder that match the mask, as the server spells them (NLST).
    QStringList List(const QString& mask);
    // The type of the next download; sent with it when the session is not in it already.
    void TransferType(FtpTransferType type);
    FtpTransferType transferType() const { return m_type; }
    // Writes the remote file to localPath, replacing whatever stands there (a link is replaced,
    // never written through); a failed download leaves no file.
    // Returns what was written.
    FtpDownload Get(const QString& remoteName, const SpoolPath& localPath);
    // Starts the download of the file whose turn comes next while the caller goes on with
    // other work (a job with the engine), in the type given. Every other operation first
    // waits for it to end. One at a time; a close cuts it short as any other operation.
    void GetAhead(const QString& remoteName, const SpoolPath& localPath, FtpTransferType type);
    // The file being downloaded ahead, empty when there is none.
    QString aheadName() const { return m_ahead ? m_ahead->name : QString(); }
    // Waits for the download ahead to end: what it wrote, or it raises as Get() would.
    FtpDownload TakeAhead();
    // The size and time the server states for each file. Where its FEAT offers MLST with both
    // facts, one machine listing (MLSD) of the folder answers for many names and MLST for one;
    // else, and for names the listing leaves out or facts that an entry leaves out, SIZE and
    // MDTM under the binary type (in which a size counts stored bytes). What the server does not
    // answer stays unknown.
    QHash<QString, RemoteFacts> Facts(const QStringList& remoteNames);
    // True when one machine listing states the facts of every file of the folder (FEAT, asked
    // once a session), so that asking about more names costs no more.
    bool FactsInOneListing();
    // Ends the session politely; never raises, the session is gone afterwards.
    void Quit();
    void Delete(const QString& remoteName);

    bool isOpen() const { return m_session != nullptr; }
    // True when the session is still there once the download ahead (if any) has ended.
    bool openAfterAhead();

    // The agent is closing: the operation in progress, and every later one, waits for the
    // server at most CloseGrace and then fails as after a lost connection ("cut short");
    // the end of the session at teardown waits no longer than that either. Final.
    void stopWaitingAtClose();

private:
    struct Ahead {
        QString name;
        BlockingWorker::Started started; // asked while it runs
        FtpDownload done;
        std::exception_ptr failure;
    };

    FtpSession& session();
    // Runs the operation on the worker thread and maps every failure to the two classes.
    void perform(const char* what, const std::function<void()>& operation);
    // Runs the operation on the worker thread, where a close can cut it short.
    void onWorker(const QString& name, const std::function<void()>& operation);
    // On the worker thread: the operation with its failures mapped to the two classes.
    void mapped(const QString& name, const std::function<void()>& operation);
    // On the worker thread: the operation with its sockets where a close can shut them.
    void interruptible(const QString& name, const std::function<void()>& operation);
    // Waits for a download ahead that is still running; its outcome stays for TakeAhead().
    void settleAhead();
    // A download ahead is still at work on the worker thread.
    bool aheadRunning() const;
    FtpDownload download(const QString& remoteName, const SpoolPath& localPath, FtpTransferType type);
    void drop();
    // Whether the session's server states facts in a machine listing: asked once (FEAT).
    bool machineFacts(FtpSession& s);
    // The facts of a machine listing for the names asked; false when the server refused it,
    // which it is not asked again in this session.
    bool machineListingFacts(FtpSession& s, const QStringList& remoteNames,
                             QHash<QString, RemoteFacts>& facts);
    void sizeAndTimeFacts(FtpSession& s, const QStringList& remoteNames, QHash<QString, RemoteFacts>& facts);

    BlockingWorker m_worker{QStringLiteral("ftp")}; // every operation runs here
    FtpInterrupt m_interrupt;                       // the sockets of the operation in progress
    QTimer m_closeGrace;                            // cuts the operation short after a close
    std::atomic<bool> m_closing{false};
    bool m_inOperation = false;
    std::unique_ptr<FtpSession> m_session;
    std::chrono::milliseconds m_timeout;
    std::chrono::milliseconds m_rateWindow;
    bool m_passive = false;
    FtpTls m_tls;
    FtpTransferType m_type = FtpTransferType::Ascii;
    std::optional<FtpTransferType> m_sessionType; // the type the server last took, if known
    std::optional<bool> m_machineFacts;           // the session's server has MLSD and MLST
    std::chrono::steady_clock::time_point m_lastReplyAt;
    std::optional<Ahead> m_ahead;
};
