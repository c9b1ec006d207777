#include "helpers/TextFileKind.h"
#include "helpers/FileHead.h"
#include "helpers/TextHelpers.h"

#include "log/Trace.h"
#include "platform/RegularFile.h"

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

bool firstBlockIsUtf8(const FileHead& head)
{
    const QByteArray block = head.bytes().left(Utf8CheckBlock);
    // A sequence cut by the end of the block continues in the next one; only at the real
    // end of the file is an incomplete sequence an error.
    const bool wholeFile = head.wholeFile() && head.bytes().size() <= Utf8CheckBlock;
    QStringDecoder decoder(QStringDecoder::Utf8,
                           wholeFile ? QStringDecoder::Flag::Stateless : QStringDecoder::Flag::Default);
    const QString text = decoder.decode(block);
    Q_UNUSED(text);
    return !decoder.hasError();
}

// A head that could not be read holds no bytes: like a file too short to judge, it counts as
// not examinable.
int examine(const FileHead& head)
{
    const QByteArray& bytes = head.bytes();
    Trace::message(QStringLiteral("Check UTF header"));
    const int kind = signatureKind(bytes.left(4));
    if (kind != 0) {
        Trace::warning(QStringLiteral("UTF file"));
        return kind;
    }

    Trace::message(QStringLiteral("Try to read the header..."));
    if (bytes.size() < 7)
        return 1;
    const QByteArray start = bytes.left(7);
    Trace::message(QStringLiteral("File start: ") + QString::fromLocal8Bit(start));
    if (AsciiLower(QString::fromLatin1(start)) != QLatin1String("<utf-8>")) {
        Trace::warning(QStringLiteral("ASCII file"));
        return 0;
    }
    if (!firstBlockIsUtf8(head)) {
        Trace::error(QStringLiteral("<UTF-8> on a ANSI file!"));
        return 0;
    }
    Trace::warning(QStringLiteral("<utf-8> file"));
    return 1;
}

} // namespace

int TypeOfTextFile(const SpoolPath& path)
{
    // Only a regular file is read, as its opened descriptor shows: a pipe or a device (also one
    // swapped in after a look at the name) could block the agent or never end.
    const platform::RegularFile opened(path.bytes());
    if (opened.isOpen())
        return TypeOfTextFile(FileHead(opened));
    Trace::enterMethod(QStringLiteral("TypeOfTextFile"));
    Trace::exitMethod(QStringLiteral("TypeOfTextFile"));
    return 1;
}

int TypeOfTextFile(const FileHead& head)
{
    Trace::enterMethod(QStringLiteral("TypeOfTextFile"));
    Trace::message(QStringLiteral("File opened"));
    const int kind = examine(head);
    Trace::exitMethod(QStringLiteral("TypeOfTextFile"));
    return kind;
}
