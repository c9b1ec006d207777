#pragma once
#include "AgentSettings.h"

#include <QString>

// How a spool file is handled, judged by its name and the "-EXEC=" and "-NOMODAL" settings.
// Paths may use backslashes; extensions and the command are compared without regard to case.
namespace FileKind {

// The file name part of a path whose separators may be "/" or "\\".
QString fileNamePart(const QString& path);
// The folder part without the trailing separator ("" when there is none).
QString folderPart(const QString& path);
// The folder part with its trailing separator ("" when there is none).
QString folderWithSeparator(const QString& path);
// True when the file name part ends in the extension (".TLX"), letters in any case.
bool hasExtension(const QString& path, const QString& extension);

// The print engine takes the file: it exists, "-NOMODAL" is off, and the command is empty or
// "TOLVEX", or it is "AUTO" and the extension is ".TLX".
bool isEngineJob(const AgentSettings& settings, const QString& path);
// A server file is fetched as text: the same test without "-NOMODAL", and in "AUTO" mode
// ".TXT" as well. The name is looked for as given (a bare name in the working folder).
bool needsAsciiTransfer(const AgentSettings& settings, const QString& name);

} // namespace FileKind
