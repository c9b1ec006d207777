#include "RefusedDeletes.h"

#include "log/Trace.h"
#include "platform/OwnFile.h"
#include "platform/ReplacingFile.h"

#include <QSet>

namespace {

constexpr qint64 MaxStateBytes = 4 * 1024 * 1024;
const QByteArray NoSize = QByteArrayLiteral("-");

// A server's time of a file to the second: MDTM and a machine listing's modify fact may give
// the same moment with or without fractions of a second, and a list kept from one must still
// know a file seen through the other.
QString toTheSecond(const QString& time)
{
    const qsizetype fraction = time.indexOf(QLatin1Char('.'));
    return fraction < 0 ? time : time.left(fraction);
}

// A fact that both looks state and that differs: the file was written again.
bool changed(const RemoteFacts& kept, const RemoteFacts& now)
{
    if (kept.size && now.size && *kept.size != *now.size)
        return true;
    return !kept.modified.isEmpty() && !now.modified.isEmpty() &&
           toTheSecond(kept.modified) != toTheSecond(now.modified);
}

} // namespace

bool RefusedDeletes::tellsRewrite(const RemoteFacts& facts)
{
    return facts.size && !facts.modified.isEmpty();
}

RefusedDeletes::RefusedDeletes(QString stateFile) : m_stateFile(std::move(stateFile))
{
    load();
}

bool RefusedDeletes::unchanged(const QString& name, const RemoteFacts& facts)
{
    const auto entry = m_entries.constFind(name);
    if (entry == m_entries.cend())
        return false;
    if (!changed(entry->facts, facts)) {
        if (tellsRewrite(entry->facts) && tellsRewrite(facts))
            return true;
        // A size alone cannot tell a file written again to the same size, nor a time alone
        // one written again within the same second: left to the bytes where they were kept.
        if (!entry->digest.isEmpty())
            return false;
    }
    m_entries.remove(name);
    save();
    return false;
}

bool RefusedDeletes::sameBytes(const QString& name, const QByteArray& digest)
{
    const auto entry = m_entries.constFind(name);
    if (entry == m_entries.cend())
        return false;
    if (!entry->digest.isEmpty() && entry->digest == digest)
        return true;
    m_entries.remove(name);
    save();
    return false;
}

void RefusedDeletes::remember(const QString& name, const RemoteFacts& facts, const QByteArray& digest)
{
    m_entries.insert(name, Entry{facts, digest});
    save();
}

void RefusedDeletes::keepOnly(const QStringList& listed)
{
    if (m_entries.isEmpty())
        return;
    const QSet<QString> shown(listed.cbegin(), listed.cend());
    bool changed = false;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (shown.contains(it.key())) {
            ++it;
        } else {
            it = m_entries.erase(it);
            changed = true;
        }
    }
    if (changed)
        save();
}

// One file a line: size ("-" when unknown), time and name (percent-encoded, whatever the
// server sent), digest (hex); tab-separated.
void RefusedDeletes::load()
{
    if (m_stateFile.isEmpty())
        return;
    const std::optional<QByteArray> content = platform::readOwnFile(m_stateFile, MaxStateBytes);
    if (!content)
        return;
    for (const QByteArray& line : content->split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() != 4 || fields.at(3).isEmpty())
            continue;
        Entry entry;
        bool ok = true;
        if (fields.at(0) != NoSize)
            entry.facts.size = fields.at(0).toLongLong(&ok);
        if (!ok)
            continue;
        entry.facts.modified = QString::fromUtf8(QByteArray::fromPercentEncoding(fields.at(1)));
        entry.digest = QByteArray::fromHex(fields.at(2));
        m_entries.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(fields.at(3))), entry);
    }
}

void RefusedDeletes::save() const
{
    if (m_stateFile.isEmpty())
        return;
    QByteArray text;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        const Entry& e = it.value();
        text += (e.facts.size ? QByteArray::number(*e.facts.size) : NoSize) + '\t' +
                e.facts.modified.toUtf8().toPercentEncoding() + '\t' + e.digest.toHex() + '\t' +
                it.key().toUtf8().toPercentEncoding() + '\n';
    }
    platform::ReplacingFile file(m_stateFile, 0600);
    if (!file.open() || !file.write(text.constData(), text.size()) || !file.commit())
        Trace::warning(
            QStringLiteral("The list of files whose delete the server refused cannot be kept in ") +
            m_stateFile);
}
