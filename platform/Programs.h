#pragma once
#include <QString>
#include <QStringList>

namespace platform {

// How a batch file is run: the interpreter ($COMSPEC when set, else /bin/sh) and the
// arguments that make it run exactly that file, which is never parsed by a shell.
struct Invocation {
    QString program;
    QStringList arguments;
};
Invocation batchInvocation(const QString& nativeBatchPath);

// How a document is opened with the program associated with its type, waited for.
// program is empty when no opener is installed.
Invocation openWithAssociatedProgram(const QString& nativeFilePath);

// Candidate files for an engine library name as the operator wrote it: "Tolvex.dll" gives
// libTolvex.so and Tolvex.so in programFolder, then the bare names for the loader's own
// search order. A name without any extension ("Tolvex") is treated like "Tolvex.dll"; a name
// with another extension ("libTolvex.so", "Tolvex.so.2") is taken as the library's own file
// name, in programFolder and then bare. A name with a folder is returned as given (with "/"
// separators). An empty programFolder leaves out the folder candidates.
QStringList engineLibraryCandidates(const QString& name, const QString& programFolder);
// The same with several folders, tried in their order before the bare names.
QStringList engineLibraryCandidates(const QString& name, const QStringList& folders);

// The folders an engine library is looked for in: the program's own, then the engine folder
// of an installation (lib/<arch>/pellax beside the program's bin folder) when it exists.
QStringList engineLibraryFolders(const QString& programFolder);

} // namespace platform
