// libFuzzer target for what the agent reads from a spool file before the engine sees it:
// its text kind (TypeOfTextFile) and the output it announces (ExpectedPdfOutput).
#include "AgentContext.h"
#include "AgentError.h"
#include "FuzzScratch.h"
#include "RecordingMessages.h"
#include "RecordingView.h"
#include "engine/EngineBinding.h"
#include "helpers/TextFileKind.h"
#include "helpers/TextHelpers.h"
#include "pipeline/PdfOutputTag.h"
#include "pipeline/Pipeline.h"
#include "restart/QProcessLauncher.h"

#include <cstdint>
#include <cstdlib>

namespace {

using FuzzScratch::check;

Pipeline& pipeline()
{
    static RecordingView view;
    static RecordingMessages messages;
    static AgentContext context(view, messages);
    static EngineBinding engine(context);
    static QProcessLauncher programs;
    static Pipeline pipeline(context, engine, programs);
    return pipeline;
}

bool startsWith(const QByteArray& data, std::initializer_list<unsigned char> bytes)
{
    if (data.size() < qsizetype(bytes.size()))
        return false;
    qsizetype i = 0;
    for (const unsigned char b : bytes) {
        if (static_cast<unsigned char>(data[i++]) != b)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzScratch::startApplication();
    pipeline();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString inner = FuzzScratch::freshInner();
    const QString path = inner + QStringLiteral("/job.TLX");
    const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));
    FuzzScratch::writeFile(path, content);

    const int kind = TypeOfTextFile(SpoolPath(path));
    check(kind >= 0 && kind <= 5, "text kind in range");
    if (startsWith(content, {0xEF, 0xBB, 0xBF}))
        check(kind == 1, "UTF-8 mark read as UTF-8");
    if (startsWith(content, {0x7B, 0x5C, 0x72, 0x74}))
        check(kind == 4, "RTF start read as RTF");
    if (startsWith(content, {0xD0, 0xCF, 0x11, 0xE0}))
        check(kind == 5, "compound file read as such");
    // A letter or digit first rules out every mark and the "<utf-8>" header.
    if (content.size() >= 7 && QChar::fromLatin1(content[0]).isLetterOrNumber() &&
        static_cast<unsigned char>(content[0]) < 0x80)
        check(kind == 0, "text without a mark or header is plain 8-bit text");

    SpoolPath announced;
    try {
        announced = findPdfOutputTag(SpoolPath(path));
    } catch (const AgentError&) {
        return 0; // a read error is reported by the caller, not a finding
    }
    const QString output = announced.shown();
    check(!announced.native().contains(QLatin1Char('\\')),
          "announced output is named with the native separator");
    check(!output.contains(QLatin1Char('>')), "announced output ends at the tag's end");
    check(!output.contains(QLatin1Char('\n')) && !output.contains(QLatin1Char('\r')),
          "announced output is one line");
    // Read as 8-bit text or UTF-8, a tag can only come from the tag's own bytes.
    if (!output.isEmpty() && kind != 2 && kind != 3)
        check(AsciiLower(QString::fromLatin1(content)).contains(QLatin1String("<pdf-output=")),
              "announced output comes from a tag in the file");
    return 0;
}
