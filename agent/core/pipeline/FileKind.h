#pragma once
#include "AgentSettings.h"
#include "path/SpoolPath.h"

#include <QString>

// How a spool file is handled, judged by its name and the "-EXEC=" and "-NOMODAL" settings.
// Extensions and the command are compared without regard to case.
namespace FileKind {

// In the order ProcessFile tries them: the first that fits decides.
enum class Kind {
    EngineJob,         // the file is there, "-NOMODAL" is off, and the command is empty or
                       // "TOLVEX", or it is "AUTO" and the extension is ".TLX"
    Archive,           // ".ZIP"
    ExecProgram,       // the "-EXEC=" command is not "AUTO"
    BatchFile,         // ".BAT"
    AssociatedProgram, // anything else, opened with its associated program
};

// The kinds that hand the file's path to a program the agent starts.
bool startsProgram(Kind kind);

// present: the file was seen on the disk. The caller looks once, so that a file taken away
// in the meantime is still judged as what it was (and found gone where it is handled),
// never as another kind.
Kind classify(const AgentSettings& settings, const SpoolPath& path, bool present);

// A server file is fetched as text: the engine-job test without "-NOMODAL" and without a
// local file, and in "AUTO" mode ".TXT" as well.
bool needsAsciiTransfer(const AgentSettings& settings, const SpoolPath& name);

// A name the agent never takes: one that holds a backslash cannot be named through the
// backslash form of the texts without pointing elsewhere ("..\\x" would leave the folder).
bool isNeverTaken(const QString& nativeName);

// A printer set-up leftover ("*qzv.ini") in the drop folder: deleted unread by the local
// pass, never handed to ProcessFile. The FTP pass has no such rule.
bool isPrinterSetupLeftover(const QString& name);

} // namespace FileKind
