#include "helpers/TextFileKind.h"
#include "helpers/TextHelpers.h"

#include "log/Trace.h"
#include "platform/RegularFile.h"

#include <QFile>
#include <QStringDecoder>

#include <array>

namespace {

// The first block of a "<utf-8>" file that must decode strictly.
constexpr qint64 Utf8CheckBlock = 4096;

struct Signature {
    int kind;
    std::array<int, 4> bytes; // -1: not compared
};

constexpr std::array<Signature, 5> Signatures = {{
    {1, {0xEF, 0xBB, 0xBF, -1}},
    {2, {0xFF, 0xFE, -1, 0x00}},
    {3, {0xFE, 0xFF, 0x00, -1}},
    {4, {0x7B, 0x5C, 0x72, 0x74}},
    {5, {0xD0, 0xCF, 0x11, 0xE0}},
}};

int signatureKind(const QByteArray& head)
{
    // Bytes beyond the end of a short file count as 0.
    auto byteAt = [&](int i) { return i < head.size() ? static_cast<unsigned char>(head[i]) : 0; };
    for (const Signature& row : Signatures) {
        bool match = true;
        for (int i = 0; i < 4 && match; ++i)
            match = row.bytes[i] < 0 || row.bytes[i] == byteAt(i);
        if (match)
            return row.kind;
    }
    return 0;
}

bool firstBlockIsUtf8(QFile& file)
{
    if (!file.seek(0))
        return false;
    const QByteArray block = file.read(Utf8CheckBlock);
    if (block.isEmpty() && file.error() != QFileDevice::NoError)
        return false;
    // A sequence cut by the end of the block continues in the next one; only at the real
    // end of the file is an incomplete sequence an error.
    const bool wholeFile = file.atEnd();
    QStringDecoder decoder(QStringDecoder::Utf8,
                           wholeFile ? QStringDecoder::Flag::Stateless : QStringDecoder::Flag::Default);
    const QString text = decoder.decode(block);
    Q_UNUSED(text);
    return !decoder.hasError();
}

int examine(QFile& file)
{
    const QByteArray head = file.read(4);
    Trace::message(QStringLiteral("Check UTF header"));
    const int kind = signatureKind(head);
    if (kind != 0) {
        Trace::warning(QStringLiteral("UTF file"));
        return kind;
    }

    if (!file.seek(0))
        return 1;
    Trace::message(QStringLiteral("Try to read the header..."));
    const QByteArray start = file.read(7);
    if (start.size() < 7)
        return 1;
    Trace::message(QStringLiteral("File start: ") + QString::fromLocal8Bit(start));
    if (AsciiLower(QString::fromLatin1(start)) != QLatin1String("<utf-8>")) {
        Trace::warning(QStringLiteral("ASCII file"));
        return 0;
    }
    if (!firstBlockIsUtf8(file)) {
        Trace::error(QStringLiteral("<UTF-8> on a ANSI file!"));
        return 0;
    }
    Trace::warning(QStringLiteral("<utf-8> file"));
    return 1;
}

} // namespace

int TypeOfTextFile(const SpoolPath& path)
{
    Trace::enterMethod(QStringLiteral("TypeOfTextFile"));
    int kind = 1;
    // Only a regular file is read, as its opened descriptor shows: a pipe or a device (also one
    // swapped in after a look at the name) could block the agent or never end.
    const platform::RegularFile opened(path.bytes());
    QFile file;
    if (opened.isOpen() &&
        file.open(opened.descriptor(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        Trace::message(QStringLiteral("File opened"));
        kind = examine(file);
        file.close();
    }
    Trace::exitMethod(QStringLiteral("TypeOfTextFile"));
    return kind;
}
