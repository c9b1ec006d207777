// libFuzzer target for zip extraction of mutated archives. The archive lies beside the target
// folder; after each run nothing may have been written outside the target folder, no link may
// have been made inside it, and an archive that cannot be read or placed whole leaves the folder
// empty.
#include "FuzzScratch.h"
#include "pipeline/ZipExtractor.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdlib>

namespace {

using FuzzScratch::check;

const QString archiveName = QStringLiteral("job.zip");

int entriesBelow(const QString& folder)
{
    int count = 0;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        check(!info.isSymLink(), "no link extracted");
        check(info.isFile() || info.isDir(), "only files and folders extracted");
        ++count;
    }
    return count;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzScratch::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString target = FuzzScratch::freshInner();
    const QString archive = FuzzScratch::fence() + QLatin1Char('/') + archiveName;
    const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));
    FuzzScratch::writeFile(archive, content);

    const ZipExtractor::Result result =
        ZipExtractor().extract(SpoolPath::fromNative(archive), SpoolPath::fromNative(target));

    FuzzScratch::checkFence({archiveName});
    const int written = entriesBelow(target);
    if (!result.readable) {
        check(written == 0, "an unreadable archive leaves the folder untouched");
        check(!result.error.isEmpty(), "an unreadable archive says why");
    }
    if (result.outcome != ZipExtractor::Outcome::Extracted) {
        check(written == 0, "an archive not extracted whole leaves nothing of it");
        check(!result.error.isEmpty(), "an archive not extracted says why");
    }
    if (result.outcome == ZipExtractor::Outcome::NotWhole)
        check(!result.conflicts.isEmpty(), "an archive not placed whole names its entries");
    QFile kept(archive);
    check(kept.open(QIODevice::ReadOnly) && kept.readAll() == content, "the archive itself stays as it was");
    return 0;
}
