/*
 * Decides from sizes, times and bytes seen over several passes whether a file on the server is
 * still being written. listed() opens each pass: it drops what was kept for names that are gone
 * and passes the first facts to observed(), which records since when a sized file's facts have
 * stood. settled() and untilSettled(name) read that record, and judge() gives the verdict on a
 * finished download. Without a size, judge() compares successive downloads instead, and
 * worthFetching() spaces them out.
 */
#include "UploadCheck.h"

#include "path/SpoolPath.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSet>

UploadCheck::UploadCheck(Clock clock) : m_clock(std::move(clock)) {}

void UploadCheck::listed(const QStringList& names, const QHash<QString, RemoteFacts>& facts)
{
    m_listedAt = m_clock();
    // Facts of the previous pass must not pass for a look in this one: settled() compares with
    // this table, so a file not yet asked about is not settled.
    m_listedFacts.clear();
    const QSet<QString> shown(names.cbegin(), names.cend());
    for (auto it = m_samples.begin(); it != m_samples.end();) {
        if (shown.contains(it.key()))
            ++it;
        else
            it = m_samples.erase(it);
    }
    for (auto it = m_steady.begin(); it != m_steady.end();) {
        if (shown.contains(it.key()))
            ++it;
        else
            it = m_steady.erase(it);
    }
    observed(facts);
}

void UploadCheck::observed(const QHash<QString, RemoteFacts>& facts)
{
    const auto now = m_clock();
    for (auto it = facts.cbegin(); it != facts.cend(); ++it) {
        m_listedFacts.insert(it.key(), it.value());
        if (!it.value().size) {
            m_steady.remove(it.key()); // left to the comparison of two downloads
            continue;
        }
        const auto known = m_steady.find(it.key());
        if (known != m_steady.end() && known->facts == it.value())
            known->seenAt = now;
        else
            m_steady.insert(it.key(), Steady{it.value(), now, now});
    }
}

std::chrono::milliseconds UploadCheck::untilSettled() const
{
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(m_clock() - m_listedAt);
    return elapsed >= m_settleTime ? std::chrono::milliseconds(0) : m_settleTime - elapsed;
}

bool UploadCheck::settled(const QString& name) const
{
    const auto known = m_steady.constFind(name);
    // Measured from the first to the latest look, not up to now: with a settle time of 2000 ms,
    // looks at 0 and 1500 ms do not settle a file, even when asked at 5000 ms.
    return known != m_steady.cend() && known->facts == m_listedFacts.value(name) &&
           known->seenAt - known->since >= m_settleTime;
}

bool UploadCheck::decidedByBytes(const QString& name, const FtpDownload& download, bool textTransfer) const
{
    const std::optional<qint64> size = m_listedFacts.value(name).size;
    if (!textTransfer || !size || download.bytes < *size)
        return true;
    // A stored size of 100 with 10 bare line ends arrives as 110 bytes with 10 pairs, and 110 - 10
    // = 100 decides. Had the stored file held those pairs already, 100 - 10 = 90 asks the server
    // again.
    return download.bytes - download.lineEndPairs == *size;
}

std::chrono::milliseconds UploadCheck::untilSettled(const QString& name) const
{
    const auto known = m_steady.constFind(name);
    if (known == m_steady.cend())
        return untilSettled(); // no size known: the wait since the listing
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(m_clock() - known->since);
    return elapsed >= m_settleTime ? std::chrono::milliseconds(0) : m_settleTime - elapsed;
}

bool UploadCheck::worthFetching(const QString& name) const
{
    if (m_listedFacts.value(name).size)
        return true;
    const auto sample = m_samples.constFind(name);
    return sample == m_samples.cend() || m_clock() - sample->since >= m_settleTime;
}

bool UploadCheck::needsDigest(const QString& name, const RemoteFacts& after) const
{
    // The exact opposite of the test that sends judge() to the sizes: the two must change
    // together, or judge() would compare samples without a digest.
    return !m_listedFacts.value(name).size && !after.size;
}

UploadCheck::Verdict UploadCheck::judge(const QString& name, const RemoteFacts& after, qint64 bytes,
                                        bool textTransfer, const QByteArray& digest)
{
    const RemoteFacts before = m_listedFacts.value(name);
    if (before.size || after.size) {
        m_samples.remove(name);
        // A size stated on one side only also counts as a difference, so past this test both facts
        // are equal and after.size has a value.
        if (before != after)
            return Verdict::InUse; // grown, touched, or gone in the meantime
        if (!textTransfer && bytes != *after.size)
            return Verdict::InUse;
        // A text download may grow by its line ends, never shrink: fewer bytes than stored
        // are the start of a file that a client is writing again.
        if (textTransfer && bytes < *after.size)
            return Verdict::InUse;
        return Verdict::Whole;
    }

    const auto now = m_clock();
    const auto sample = m_samples.find(name);
    if (sample == m_samples.end()) {
        m_samples.insert(name, Sample{bytes, digest, now});
        return Verdict::Sampled;
    }
    if (sample->bytes != bytes || sample->digest != digest) {
        *sample = Sample{bytes, digest, now};
        return Verdict::InUse;
    }
    // The sample keeps the time of the first equal download: the same bytes at 0, 1000 and 2500 ms
    // give Sampled, Sampled, Whole.
    if (now - sample->since < m_settleTime)
        return Verdict::Sampled;
    m_samples.erase(sample);
    return Verdict::Whole;
}

QList<UploadCheck::Remembered> UploadCheck::remembered(const QStringList& names) const
{
    QList<Remembered> files;
    QSet<QString> taken;
    for (const QString& name : names) {
        const auto known = m_steady.constFind(name);
        // A name given twice is handed on once, because UploadMemory::read() refuses a memory that
        // holds a name twice.
        if (known != m_steady.cend() && !taken.contains(name)) {
            taken.insert(name);
            files.append(Remembered{name, known->facts, known->since, known->seenAt});
        }
    }
    return files;
}

void UploadCheck::recall(const QList<Remembered>& files)
{
    for (const Remembered& file : files) {
        if (file.facts.size && !m_steady.contains(file.name))
            m_steady.insert(file.name, Steady{file.facts, file.since, file.seenAt});
    }
}

QByteArray UploadCheck::digestOf(const SpoolPath& path)
{
    QFile file(path.native());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return hash.result();
}
