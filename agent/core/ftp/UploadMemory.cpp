/*
 * Turns a list of UploadCheck::Remembered into lines of text and back, bound to the server, user
 * and folder it was made for. write() stops at its limits and closes with a count of the files;
 * read() tests the frame, the input, the time of writing and that count before it looks at a
 * single file line. The times are steady-clock values, so they mean something only while the same
 * clock runs on. read() takes all or nothing: the first fault gives nullopt instead of a partial
 * list.
 */
#include "UploadMemory.h"

#include "RemoteName.h"

#include <QByteArrayList>
#include <QSet>

namespace {

// read() compares this line whole, so a change to the line format needs another text here, or
// memories in the old form would be taken for the new one.
const QByteArray Header = QByteArrayLiteral("pellax upload memory 1");
constexpr qsizetype MaxModifiedLength = 64; // a time fact is some twenty characters
constexpr qsizetype MaxNumberDigits = 19;   // below 2^63

QByteArray text(const QString& value)
{
    // Percent-encoding leaves no space or line end in a field, so read() can split on both: "a b"
    // becomes "=a%20b". With the mark, an empty value is still a visible field, "=".
    return '=' + value.toUtf8().toPercentEncoding();
}

QByteArray number(qint64 value)
{
    return QByteArray::number(value);
}

QByteArray nanoseconds(UploadMemory::TimePoint at)
{
    return number(std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count());
}

// The parts of one memory as they are read; the first fault ends the reading.
class Reader {
public:
    explicit Reader(QString* problem) : m_problem(problem) {}

    bool fail(const QString& why)
    {
        // Keeps the first reason: when count() has noted a bad number, the caller's later "a
        // broken file line" does not replace it. The string must be empty on entry, or no reason
        // is written; a null pointer is allowed.
        if (m_problem && m_problem->isEmpty())
            *m_problem = why;
        return false;
    }

    // A count or a time: digits alone.
    bool count(const QByteArray& field, qint64& value)
    {
        if (field.isEmpty() || field.size() > MaxNumberDigits)
            return fail(QStringLiteral("not a number: ") + QString::fromLatin1(field.left(24)));
        for (const char c : field) {
            // toLongLong() alone would also take a sign or surrounding spaces; refusing them here
            // keeps negative counts, sizes and times out.
            if (c < '0' || c > '9')
                return fail(QStringLiteral("not a number: ") + QString::fromLatin1(field.left(24)));
        }
        value = field.toLongLong();
        return true;
    }

    bool moment(const QByteArray& field, UploadMemory::TimePoint& at)
    {
        qint64 value = 0;
        if (!count(field, value))
            return false;
        at = UploadMemory::TimePoint(
            std::chrono::duration_cast<UploadMemory::TimePoint::duration>(std::chrono::nanoseconds(value)));
        return true;
    }

    // A percent-encoded text of valid UTF-8 behind its "=".
    bool words(const QByteArray& field, QString& value)
    {
        if (!field.startsWith('='))
            return fail(QStringLiteral("a text without its mark"));
        const QByteArray encoded = field.mid(1);
        for (qsizetype i = 0; i < encoded.size(); ++i) {
            const char c = encoded.at(i);
            if (c == '%') {
                // Both hex digits must lie inside the text before they are read: for "%4", i is 0
                // and 0 + 2 >= 2 ends it.
                if (i + 2 >= encoded.size())
                    return fail(QStringLiteral("a text cut in an escape"));
                if (!isHex(encoded.at(i + 1)) || !isHex(encoded.at(i + 2)))
                    return fail(QStringLiteral("a text with a broken escape"));
                i += 2;
            } else if (!isPlain(c)) {
                return fail(QStringLiteral("a text with a raw character"));
            }
        }
        const QByteArray bytes = QByteArray::fromPercentEncoding(encoded);
        value = QString::fromUtf8(bytes);
        // Decoding turns invalid bytes into U+FFFD, which does not encode back to them: "%FF"
        // returns as EF BF BD and is refused.
        if (value.toUtf8() != bytes)
            return fail(QStringLiteral("a text that is not UTF-8"));
        return true;
    }

private:
    static bool isHex(char c)
    {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    }
    static bool isPlain(char c)
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '.' || c == '_' || c == '~';
    }

    QString* m_problem;
};

} // namespace

QByteArray UploadMemory::write(const Input& input, const QList<UploadCheck::Remembered>& files, TimePoint now)
{
    QByteArray bytes = Header + '\n';
    bytes += "input " + text(input.host) + ' ' + number(input.port) + ' ' + text(input.user) + ' ' +
             text(input.folder) + '\n';
    bytes += "written " + nanoseconds(now) + '\n';
    constexpr qsizetype EndRoom = 32; // "end " and the count
    qsizetype count = 0;
    for (const UploadCheck::Remembered& file : files) {
        if (count == MaxFiles || !file.facts.size)
            break;
        const QByteArray line = "file " + nanoseconds(file.since) + ' ' + nanoseconds(file.seenAt) + ' ' +
                                number(*file.facts.size) + ' ' + text(file.facts.modified) + ' ' +
                                text(file.name) + '\n';
        // The end line must still fit: "end ", at most 19 digits and the line end take 24 of the
        // 32 bytes. The first file that would go over ends the list, so what is written is an
        // unbroken run from its start.
        if (bytes.size() + line.size() + EndRoom > MaxBytes)
            break;
        bytes += line;
        ++count;
    }
    bytes += "end " + number(count) + '\n';
    return bytes;
}

std::optional<QList<UploadCheck::Remembered>> UploadMemory::read(const QByteArray& bytes, const Input& input,
                                                                 TimePoint now, QString* problem)
{
    Reader reader(problem);
    if (bytes.size() > MaxBytes) {
        reader.fail(QStringLiteral("%1 bytes, more than %2").arg(bytes.size()).arg(MaxBytes));
        return std::nullopt;
    }
    if (!bytes.endsWith('\n')) {
        reader.fail(QStringLiteral("cut short"));
        return std::nullopt;
    }
    QByteArrayList lines = bytes.split('\n');
    lines.removeLast(); // after the last line end
    if (lines.size() < 4 || lines.first() != Header) {
        reader.fail(lines.isEmpty() || lines.first() != Header ? QStringLiteral("not an upload memory")
                                                               : QStringLiteral("cut short"));
        return std::nullopt;
    }

    const QByteArrayList inputFields = lines.at(1).split(' ');
    Input written;
    qint64 port = 0;
    if (inputFields.size() != 5 || inputFields.at(0) != "input" ||
        !reader.words(inputFields.at(1), written.host) || !reader.count(inputFields.at(2), port) ||
        !reader.words(inputFields.at(3), written.user) || !reader.words(inputFields.at(4), written.folder)) {
        reader.fail(QStringLiteral("no input line"));
        return std::nullopt;
    }
    // Tested before the narrowing: 4294967317 as a 32-bit int would wrap to 21 and could match a
    // real port.
    written.port = port <= 65535 ? int(port) : -1;
    if (written != input) {
        reader.fail(QStringLiteral("written for another server, user or folder"));
        return std::nullopt;
    }

    const QByteArrayList writtenFields = lines.at(2).split(' ');
    TimePoint writtenAt;
    if (writtenFields.size() != 2 || writtenFields.at(0) != "written" ||
        !reader.moment(writtenFields.at(1), writtenAt)) {
        reader.fail(QStringLiteral("no time of writing"));
        return std::nullopt;
    }
    // A steady clock does not run back, so a later time comes from another run of the clock, and
    // the file times beside it could not be compared with now.
    if (writtenAt > now) {
        reader.fail(QStringLiteral("written in the future"));
        return std::nullopt;
    }

    const QByteArrayList endFields = lines.last().split(' ');
    qint64 count = 0;
    if (endFields.size() != 2 || endFields.at(0) != "end" || !reader.count(endFields.at(1), count)) {
        reader.fail(QStringLiteral("cut short"));
        return std::nullopt;
    }
    // Four lines are not files, so 6 lines hold 2. Comparing with the count finds a memory that
    // lost whole lines, which the test for the final line end cannot see.
    const qsizetype fileLines = lines.size() - 4;
    if (count != fileLines) {
        reader.fail(QStringLiteral("%1 files where the end line says %2").arg(fileLines).arg(count));
        return std::nullopt;
    }
    if (count > MaxFiles) {
        reader.fail(QStringLiteral("%1 files, more than %2").arg(count).arg(MaxFiles));
        return std::nullopt;
    }

    QList<UploadCheck::Remembered> files;
    files.reserve(fileLines);
    QSet<QString> names;
    for (qsizetype i = 3; i < lines.size() - 1; ++i) {
        const QByteArrayList fields = lines.at(i).split(' ');
        UploadCheck::Remembered file;
        qint64 size = 0;
        if (fields.size() != 6 || fields.at(0) != "file" || !reader.moment(fields.at(1), file.since) ||
            !reader.moment(fields.at(2), file.seenAt) || !reader.count(fields.at(3), size) ||
            !reader.words(fields.at(4), file.facts.modified) || !reader.words(fields.at(5), file.name)) {
            reader.fail(QStringLiteral("a broken file line"));
            return std::nullopt;
        }
        file.facts.size = size;
        // Checked as the listing's names are: the memory never brings a name the walk would refuse.
        if (!IsSafeRemoteName(file.name)) {
            reader.fail(QStringLiteral("a name that names no file here"));
            return std::nullopt;
        }
        // recall() keeps the first entry for a name, so with two of them the order of the lines
        // would decide which facts count.
        if (names.contains(file.name)) {
            reader.fail(QStringLiteral("a name twice"));
            return std::nullopt;
        }
        names.insert(file.name);
        if (file.facts.modified.size() > MaxModifiedLength) {
            reader.fail(QStringLiteral("a time of %1 characters").arg(file.facts.modified.size()));
            return std::nullopt;
        }
        // Looked at after decoding, since an escape can carry such a character: "%0A" passes
        // words() and becomes a line end.
        for (const QChar c : file.facts.modified) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
                reader.fail(QStringLiteral("a time with a control character"));
                return std::nullopt;
            }
        }
        // Together with the test of writtenAt against now, this puts since, seenAt, writtenAt and
        // now in order, so the spans that UploadCheck takes from them are never negative.
        if (file.since > file.seenAt || file.seenAt > writtenAt) {
            reader.fail(QStringLiteral("times out of order"));
            return std::nullopt;
        }
        files.append(file);
    }
    return files;
}
