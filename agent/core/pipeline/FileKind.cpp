#include "pipeline/FileKind.h"

#include "helpers/TextHelpers.h"
#include "platform/NativePath.h"

#include <QFileInfo>
#include <algorithm>

namespace FileKind {

namespace {

qsizetype lastSeparator(const QString& path)
{
    return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
}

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

} // namespace

QString fileNamePart(const QString& path)
{
    return path.mid(lastSeparator(path) + 1);
}

QString folderPart(const QString& path)
{
    const qsizetype at = lastSeparator(path);
    return at < 0 ? QString() : path.left(at);
}

QString folderWithSeparator(const QString& path)
{
    return path.left(lastSeparator(path) + 1);
}

bool hasExtension(const QString& path, const QString& extension)
{
    const QString name = fileNamePart(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && sameText(name.mid(dot), extension);
}

bool isEngineJob(const AgentSettings& settings, const QString& path)
{
    if (settings.noModal || !QFileInfo::exists(platform::nativePath(path)))
        return false;
    switch (commandMode(settings.execCommand)) {
    case Mode::Engine:
        return true;
    case Mode::Auto:
        return hasExtension(path, QStringLiteral(".TLX"));
    case Mode::Program:
        break;
    }
    return false;
}

// Asked for a server file's name before it is fetched: the name alone decides, since no local
// file of that name exists yet (looking for one in the working folder would make the type
// depend on whatever happens to lie there).
bool needsAsciiTransfer(const AgentSettings& settings, const QString& name)
{
    switch (commandMode(settings.execCommand)) {
    case Mode::Engine:
        return true;
    case Mode::Auto:
        return hasExtension(name, QStringLiteral(".TLX")) || hasExtension(name, QStringLiteral(".TXT"));
    case Mode::Program:
        break;
    }
    return false;
}

} // namespace FileKind
