#include "pipeline/PdfOutputTag.h"

#include "AgentError.h"
#include "helpers/FileHead.h"
#include "helpers/TextFileKind.h"
#include "helpers/TextHelpers.h"
#include "platform/RegularFile.h"

#include <QStringDecoder>

namespace {

constexpr int maxLines = 10;
// A spool file announces its output in its first lines. A "line" longer than this is no text
// header (a binary file, or one without line ends): the scan takes what it has and stops,
// so such a file is never held in memory whole on each attempt.
constexpr qsizetype maxLineChars = 1024 * 1024;

// The announced path in one line, or a null string when the line holds no complete tag.
QString tagInLine(const QString& line)
{
    static const QString tag = QStringLiteral("<pdf-output=");
    const qsizetype start = AsciiLower(line).indexOf(tag);
    if (start < 0)
        return {};
    const qsizetype end = line.indexOf(QLatin1Char('>'), start);
    if (end < 0)
        return {};
    const qsizetype valueStart = start + tag.size();
    QString value = line.mid(valueStart, end - valueStart);
    if (value.isNull())
        value = QLatin1String("");
    return value;
}

// Splits decoded text into lines at CR LF, LF or CR. Keeps an unfinished last line (and a
// lone CR that may be followed by LF in the next chunk) in pending.
class LineSplitter {
public:
    void feed(const QString& text) { m_pending += text; }
    bool nextLine(QString& line, bool atEnd)
    {
        if (m_pending.size() > maxLineChars && m_pending.left(maxLineChars).indexOf(QLatin1Char('\n')) < 0 &&
            m_pending.left(maxLineChars).indexOf(QLatin1Char('\r')) < 0) {
            line = m_pending.left(maxLineChars);
            m_pending.clear();
            m_scanned = 0;
            m_overlong = true;
            return true;
        }
        for (qsizetype i = m_scanned; i < m_pending.size(); ++i) {
            const QChar c = m_pending.at(i);
            if (c != QLatin1Char('\n') && c != QLatin1Char('\r'))
                continue;
            qsizetype skip = 1;
            if (c == QLatin1Char('\r')) {
                if (i + 1 == m_pending.size() && !atEnd) {
                    m_scanned = i;
                    return false; // LF may follow in the next chunk
                }
                if (i + 1 < m_pending.size() && m_pending.at(i + 1) == QLatin1Char('\n'))
                    skip = 2;
            }
            line = m_pending.left(i);
            m_pending.remove(0, i + skip);
            m_scanned = 0;
            return true;
        }
        m_scanned = m_pending.size();
        if (atEnd && !m_pending.isEmpty()) {
            line = m_pending;
            m_pending.clear();
            m_scanned = 0;
            return true;
        }
        return false;
    }

    // The last line was cut at maxLineChars; nothing after it is read.
    bool overlong() const { return m_overlong; }

private:
    bool m_overlong = false;
    QString m_pending;
    qsizetype m_scanned = 0; // characters of m_pending already known to hold no line end
};

} // namespace

SpoolPath findPdfOutputTag(const SpoolPath& spoolFile)
{
    // A pipe or a device under the name is never read: it announces nothing.
    const platform::RegularFile opened(spoolFile.bytes());
    if (!opened.isOpen())
        return {};
    FileHead head(opened);
    return findPdfOutputTag(head);
}

SpoolPath findPdfOutputTag(FileHead& head)
{
    const bool plainText = TypeOfTextFile(head) == 0;

    // Plain files are 8-bit text in the locale's encoding; the others carry a byte-order mark
    // or are read as UTF-8.
    QStringDecoder decoder;
    bool decoderChosen = false;
    if (plainText) {
        decoder = QStringDecoder(QStringDecoder::System);
        decoderChosen = true;
    }

    LineSplitter splitter;
    int linesRead = 0;
    bool atEnd = false;
    while (linesRead < maxLines) {
        QString line;
        if (splitter.nextLine(line, atEnd)) {
            ++linesRead;
            const QString found = tagInLine(line);
            if (!found.isNull())
                return SpoolPath(found);
            if (splitter.overlong())
                break;
            continue;
        }
        if (atEnd)
            break;
        const std::optional<QByteArray> chunk = head.nextChunk();
        if (!chunk) {
            if (plainText)
                throw AgentError(QStringLiteral("EInOutError"), head.readError());
            break; // the text reader ends its scan on a read error
        }
        if (!decoderChosen) {
            const auto fromMark = QStringConverter::encodingForData(*chunk);
            decoder = QStringDecoder(fromMark.value_or(QStringConverter::Utf8));
            decoderChosen = true;
        }
        if (chunk->isEmpty())
            atEnd = true;
        else
            splitter.feed(decoder.decode(*chunk));
    }
    return {};
}
