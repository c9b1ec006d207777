#pragma once
#include "FtpDownload.h"
#include "RemoteFacts.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

class SpoolPath;

// Whether a file on the server has stopped growing, so that its download is the whole job and
// not the part that a client has uploaded so far. What the server says about the file must
// stay the same for at least the settle time. Where the server states sizes (SIZE, with MDTM
// where it has it), that is over the passes that saw the file: facts first seen at least the
// settle time before the latest look, and seen the same since, need no further look; else the
// facts after the download must still be those of the listing, once the settle time since they
// were first seen has passed. A binary download must bring exactly that many bytes, a text
// download at least that many (its line ends may grow, never shrink). Where the server states none, two
// downloads in two passes at least the settle time apart must bring the same bytes. Window thread only.
class UploadCheck {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Longer than a slow client's pause between two writes that a server puts on the disk.
    static constexpr std::chrono::milliseconds DefaultSettleTime{2000};

    enum class Verdict {
        Whole,   // the download is the job
        InUse,   // the file changed on the server: still being uploaded
        Sampled, // a download from a server without sizes, kept to compare with a later one
    };

    explicit UploadCheck(Clock clock = &std::chrono::steady_clock::now);

    // The names of a new listing with what the server said about each just after it (about
    // some of them: the others may follow with observed()). Files no longer listed are
    // forgotten.
    void listed(const QStringList& names, const QHash<QString, RemoteFacts>& facts);
    // What the server says now about more of the listed files, or again about some.
    void observed(const QHash<QString, RemoteFacts>& facts);
    // True once the server was asked about the file since the latest listing.
    bool observedSinceListing(const QString& name) const { return m_listedFacts.contains(name); }
    // What the server said about the file at its latest look since the listing.
    RemoteFacts listedFacts(const QString& name) const { return m_listedFacts.value(name); }
    // How long to wait before the facts after a download may be compared with the listing's.
    std::chrono::milliseconds untilSettled() const;
    // True when the latest look found the size and time that the server stated for the file
    // at least the settle time before, and at every look in between: the download needs no
    // second look, only its byte count.
    bool settled(const QString& name) const;
    // True when the download of a settled file is judged by its bytes alone. A text transfer
    // may add a CR to each bare line end, so only a download whose bytes, with each CR LF pair
    // counted as one, are the stated size cannot be the start of a rewrite that the added
    // bytes stretch to that size. Any other asks the server once more.
    bool decidedByBytes(const QString& name, const FtpDownload& download, bool textTransfer) const;
    // How long until the file's facts have stood the settle time since they were first seen
    // (for a file without a size: since the listing).
    std::chrono::milliseconds untilSettled(const QString& name) const;
    // False while a file of a server that states no size waits out the settle time since its
    // last download: fetching it again before then proves nothing.
    bool worthFetching(const QString& name) const;
    // The verdict on one download. `digest` is only needed where the server stated no size.
    Verdict judge(const QString& name, const RemoteFacts& after, qint64 bytes, bool textTransfer,
                  const QByteArray& digest);
    // True when the verdict on the file needs the digest of its download.
    bool needsDigest(const QString& name, const RemoteFacts& after) const;

    void setSettleTime(std::chrono::milliseconds time) { m_settleTime = time; }

    // What the check knows of a file that the server states a size for: its facts, the moment
    // they were first seen and the latest look that found them.
    struct Remembered {
        QString name;
        RemoteFacts facts;
        std::chrono::steady_clock::time_point since;
        std::chrono::steady_clock::time_point seenAt;
    };
    // What the check knows of the named files, in their order, for the copy that a restart
    // starts.
    QList<Remembered> remembered(const QStringList& names) const;
    // What the copy before this one knew. A hint only: it counts for a file that this copy's
    // own listing names again with the same facts; a file whose facts differ is new.
    void recall(const QList<Remembered>& files);

    // The digest of a downloaded file, for the comparison of two downloads.
    static QByteArray digestOf(const SpoolPath& path);

private:
    struct Sample {
        qint64 bytes;
        QByteArray digest;
        std::chrono::steady_clock::time_point since; // the same bytes since then
    };

    struct Steady {
        RemoteFacts facts;
        std::chrono::steady_clock::time_point since;  // first seen with these facts
        std::chrono::steady_clock::time_point seenAt; // the latest look that found them
    };

    Clock m_clock;
    std::chrono::milliseconds m_settleTime = DefaultSettleTime;
    std::chrono::steady_clock::time_point m_listedAt;
    QHash<QString, RemoteFacts> m_listedFacts;
    QHash<QString, Steady> m_steady; // kept across passes while the file stays listed
    QHash<QString, Sample> m_samples;
};
