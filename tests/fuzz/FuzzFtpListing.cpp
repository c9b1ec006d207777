// libFuzzer target for a server's name listing: the bytes of the data connection split into
// random pieces, turned into names, matched against a mask and screened before any name
// becomes a local path or a delete. Input: the mask, a line end, then the listing; the first
// byte of the listing also sets the piece size.
#include "FuzzScratch.h"
#include "ftp/FtpNameListing.h"
#include "ftp/RemoteName.h"
#include "helpers/FileMask.h"
#include "helpers/TextHelpers.h"

#include <QDir>

#include <cstdint>
#include <cstdlib>

namespace {

using FuzzScratch::check;

const QString workFolder = QStringLiteral("/var/spool/pellax-work/");

QStringList listed(const char* bytes, std::size_t size, std::size_t piece)
{
    FtpNameListing listing;
    for (std::size_t at = 0; at < size; at += piece)
        listing.feed(bytes + at, std::min(piece, size - at));
    return listing.finish();
}

bool hasWildcard(const QString& text)
{
    return text.contains(QLatin1Char('*')) || text.contains(QLatin1Char('?'));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzScratch::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    const QByteArray input(bytes, qsizetype(size));
    const qsizetype maskEnd = input.indexOf('\n');
    if (maskEnd < 0 || maskEnd > 64)
        return 0;
    const QString mask = QString::fromUtf8(input.left(maskEnd));
    const char* listingBytes = bytes + maskEnd + 1;
    const std::size_t listingSize = size - std::size_t(maskEnd) - 1;
    const std::size_t piece = listingSize == 0 ? 1 : 1 + static_cast<unsigned char>(listingBytes[0]) % 97;

    const QStringList names = listed(listingBytes, listingSize, piece);
    check(names == listed(listingBytes, listingSize, listingSize + 1), "pieces do not change the names");

    for (const QString& name : names) {
        check(!name.isEmpty(), "no empty name");
        check(!name.contains(QLatin1Char('\n')), "one name a line");
        check(name.toUtf8().size() <= qsizetype(FtpNameListing::MaxNameBytes) * 3, "name length bounded");

        check(MatchesFileMask(name, QStringLiteral("*")), "every name matches *");
        if (!hasWildcard(name)) {
            check(MatchesFileMask(name, name), "a plain name matches itself");
            check(MatchesFileMask(name, AsciiUpper(name)), "letters compare without case");
        }
        MatchesFileMask(name, mask);

        if (!IsSafeRemoteName(name))
            continue;
        // A screened name is one file directly in the work folder.
        const QString local = QDir::cleanPath(workFolder + name);
        check(local == workFolder + name, "a screened name needs no cleaning");
        check(local.lastIndexOf(QLatin1Char('/')) == workFolder.size() - 1,
              "a screened name stays in the folder");
        for (const QChar c : name)
            check(c.unicode() >= 0x20 && c.unicode() != 0x7f, "no control characters in a screened name");
    }
    return 0;
}
