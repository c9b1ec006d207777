#include "FtpMachineListing.h"

#include <QStringList>

namespace {

// The first line of a FEAT reply that starts with this word (after the blank every feature
// line starts with), without it.
std::optional<QString> featureLine(const std::string& featReply, const QString& feature)
{
    for (const QString& line : QString::fromStdString(featReply).split(QLatin1Char('\n'))) {
        const QString text = line.trimmed();
        if (text.compare(feature, Qt::CaseInsensitive) == 0)
            return QString();
        if (text.startsWith(feature + QLatin1Char(' '), Qt::CaseInsensitive))
            return text.mid(feature.size() + 1);
    }
    return std::nullopt;
}

} // namespace

QHash<QString, RemoteFacts> FtpMachineListing::finish()
{
    QHash<QString, RemoteFacts> files;
    for (const QString& line : m_lines.finish()) {
        if (auto file = entry(line))
            files.insert(file->first, file->second);
    }
    return files;
}

std::optional<std::pair<QString, RemoteFacts>> FtpMachineListing::entry(const QString& line)
{
    // The facts end at the first ";" followed by a blank: no fact value holds a ";", while
    // the name that follows may hold anything.
    const qsizetype end = line.indexOf(QLatin1String("; "));
    if (end < 0)
        return std::nullopt;
    const QString name = line.mid(end + 2);
    if (name.isEmpty())
        return std::nullopt;
    bool plainFile = false;
    RemoteFacts facts;
    for (const QString& fact : line.left(end).split(QLatin1Char(';'))) {
        const qsizetype equals = fact.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        const QString key = fact.left(equals);
        const QString value = fact.mid(equals + 1);
        if (key.compare(QLatin1String("type"), Qt::CaseInsensitive) == 0) {
            plainFile = value.compare(QLatin1String("file"), Qt::CaseInsensitive) == 0;
        } else if (key.compare(QLatin1String("size"), Qt::CaseInsensitive) == 0) {
            bool ok = false;
            const qint64 size = value.toLongLong(&ok);
            if (ok && size >= 0)
                facts.size = size;
        } else if (key.compare(QLatin1String("modify"), Qt::CaseInsensitive) == 0) {
            facts.modified = value;
        }
    }
    if (!plainFile || !facts.size)
        return std::nullopt;
    return std::make_pair(name, facts);
}

std::optional<RemoteFacts> FtpMachineListing::singleEntry(const std::string& reply)
{
    // Between the reply's first and last line, the entry is the one line that starts with a
    // blank.
    for (const QString& line : QString::fromStdString(reply).split(QLatin1Char('\n'))) {
        QString text = line;
        if (text.endsWith(QLatin1Char('\r')))
            text.chop(1);
        if (!text.startsWith(QLatin1Char(' ')))
            continue;
        if (auto file = entry(text.mid(1)))
            return file->second;
    }
    return std::nullopt;
}

bool FtpMachineListing::offeredIn(const std::string& featReply)
{
    const std::optional<QString> facts = featureLine(featReply, QStringLiteral("MLST"));
    if (!facts)
        return false;
    // A switched-on fact carries a "*": both must be on, or the listing says less than SIZE
    // and MDTM would.
    const QStringList offered = facts->split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const auto on = [&offered](const char* fact) {
        return offered.contains(QLatin1String(fact) + QLatin1Char('*'), Qt::CaseInsensitive);
    };
    return on("size") && on("modify");
}
