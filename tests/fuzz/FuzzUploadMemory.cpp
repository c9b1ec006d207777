// libFuzzer target for the upload check's memory as a restart's new copy receives it: bytes
// that it must never trust. Whatever it accepts holds only names the listing would take, times
// in order and not after the moment of reading, within its bounds, and reads back the same
// once written again; the check that takes it in keeps it as a hint only.
#include "FuzzScratch.h"
#include "ftp/RemoteName.h"
#include "ftp/UploadMemory.h"

#include <QSet>

#include <cstdint>

namespace {

using FuzzScratch::check;
using namespace std::chrono_literals;

const UploadMemory::Input Input{QStringLiteral("127.0.0.1"), 21, QStringLiteral("agent"),
                                QStringLiteral("/in")};
// Far enough from the clock's start that the seeds' times all lie before it.
const UploadMemory::TimePoint Now{std::chrono::nanoseconds(1'000'000'000'000'000'000LL)};

bool sameFiles(const QList<UploadCheck::Remembered>& a, const QList<UploadCheck::Remembered>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].facts != b[i].facts || a[i].since != b[i].since ||
            a[i].seenAt != b[i].seenAt)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzScratch::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QString problem;
    const auto files = UploadMemory::read(bytes, Input, Now, &problem);
    if (!files) {
        check(!problem.isEmpty(), "a refusal says why");
        return 0;
    }
    check(files->size() <= UploadMemory::MaxFiles, "no more files than the bound");
    QSet<QString> names;
    for (const UploadCheck::Remembered& file : *files) {
        check(IsSafeRemoteName(file.name), "only names the listing would take");
        check(!names.contains(file.name), "each name once");
        names.insert(file.name);
        check(file.facts.size && *file.facts.size >= 0, "a size that a file can have");
        check(file.since <= file.seenAt && file.seenAt <= Now, "times in order, none in the future");
    }
    // Written again, it reads back the same, and its reader refuses it for another input.
    const QByteArray again = UploadMemory::write(Input, *files, Now);
    const auto reread = UploadMemory::read(again, Input, Now, &problem);
    check(reread && sameFiles(*reread, *files), "written again, read back the same");
    UploadMemory::Input other = Input;
    other.folder += QLatin1Char('x');
    check(!UploadMemory::read(again, other, Now, &problem), "refused for another folder");

    // Taken in by a check, it counts only for names listed again with the same facts.
    UploadCheck uploads{[] { return Now + 1ms; }};
    uploads.recall(*files);
    if (!files->isEmpty()) {
        const UploadCheck::Remembered& first = files->first();
        RemoteFacts changed = first.facts;
        changed.size = *changed.size + 1;
        uploads.listed({first.name}, {{first.name, changed}});
        check(!uploads.settled(first.name), "a file whose facts differ is new");
    }
    return 0;
}
