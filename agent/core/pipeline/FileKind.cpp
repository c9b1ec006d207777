#include "pipeline/FileKind.h"

#include "helpers/FileMask.h"
#include "helpers/TextHelpers.h"

namespace FileKind {

namespace {

bool sameText(const QString& a, const QString& b)
{
    return AsciiUpper(a) == AsciiUpper(b);
}

enum class Mode { Engine, Auto, Program };

Mode commandMode(const QString& execCommand)
{
    if (execCommand.isEmpty() || sameText(execCommand, QStringLiteral("TOLVEX")))
        return Mode::Engine;
    if (sameText(execCommand, QStringLiteral("AUTO")))
        return Mode::Auto;
    return Mode::Program;
}

// The name alone decides whether the engine takes it; the caller adds what the local file
// and "-NOMODAL" say.
bool engineByName(Mode mode, const SpoolPath& path)
{
    switch (mode) {
    case Mode::Engine:
        return true;
    case Mode::Auto:
        return path.hasExtension(QStringLiteral(".TLX"));
    case Mode::Program:
        break;
    }
    return false;
}

} // namespace

Kind classify(const AgentSettings& settings, const SpoolPath& path, bool present)
{
    const Mode mode = commandMode(settings.execCommand);
    if (!settings.noModal && present && engineByName(mode, path))
        return Kind::EngineJob;
    if (path.hasExtension(QStringLiteral(".ZIP")))
        return Kind::Archive;
    // An empty or "TOLVEX" command lands here too when the engine cannot take the file.
    if (mode != Mode::Auto)
        return Kind::ExecProgram;
    if (path.hasExtension(QStringLiteral(".BAT")))
        return Kind::BatchFile;
    return Kind::AssociatedProgram;
}

bool startsProgram(Kind kind)
{
    switch (kind) {
    case Kind::ExecProgram:
    case Kind::BatchFile:
    case Kind::AssociatedProgram:
        return true;
    case Kind::EngineJob:
    case Kind::Archive:
        break;
    }
    return false;
}

// Asked for a server file's name before it is fetched: the name alone decides, since no local
// file of that name exists yet (looking for one in the working folder would make the type
// depend on whatever happens to lie there).
bool needsAsciiTransfer(const AgentSettings& settings, const SpoolPath& name)
{
    const Mode mode = commandMode(settings.execCommand);
    return engineByName(mode, name) || (mode == Mode::Auto && name.hasExtension(QStringLiteral(".TXT")));
}

bool isNeverTaken(const QString& nativeName)
{
    return nativeName.contains(QLatin1Char('\\'));
}

bool isPrinterSetupLeftover(const QString& name)
{
    return MatchesFileMask(name, QStringLiteral("*qzv.ini"));
}

} // namespace FileKind
