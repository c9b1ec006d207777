/*
 * Turns a batch file, a document or an engine library name into something the caller can start or
 * load; nothing is started or loaded here. The functions keep no state. The folder list made by
 * engineLibraryFolders suits the list form of engineLibraryCandidates, which combines each folder
 * with each possible file name, best choice first.
 */
#include "platform/NativePath.h"
#include "platform/Programs.h"

#include <QDir>
#include <QStandardPaths>

namespace platform {

Invocation batchInvocation(const QString& nativeBatchPath)
{
    // A COMSPEC that is set but empty counts as unset.
    QString interpreter = qEnvironmentVariable("COMSPEC");
    if (interpreter.isEmpty())
        interpreter = QStringLiteral("/bin/sh");
    return {interpreter, {nativeBatchPath}};
}

Invocation openWithAssociatedProgram(const QString& nativeFilePath)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return {};
    return {opener, {nativeFilePath}};
}

QStringList engineLibraryCandidates(const QString& name, const QString& programFolder)
{
    // An empty folder has to become an empty list, since every list entry yields candidates of its
    // own.
    return engineLibraryCandidates(name,
                                   programFolder.isEmpty() ? QStringList() : QStringList{programFolder});
}

QStringList engineLibraryFolders(const QString& programFolder)
{
    if (programFolder.isEmpty())
        return {};
    QStringList folders{programFolder};
    const QDir installed(nativePath(programFolder) + QStringLiteral("/" PELLAX_ENGINE_FOLDER_FROM_PROGRAM));
    if (installed.exists())
        folders << installed.absolutePath();
    return folders;
}

QStringList engineLibraryCandidates(const QString& name, const QStringList& folders)
{
    const QString native = nativePath(name);
    if (native.isEmpty())
        return {};
    if (native.contains(QLatin1Char('/')))
        return {native};

    QStringList bareNames;
    if (native.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive)) {
        // Cuts the four characters of ".dll" in whatever case, so "Tolvex.DLL" gives libTolvex.so,
        // then Tolvex.so.
        const QString base = native.left(native.size() - 4);
        bareNames << QStringLiteral("lib") + base + QStringLiteral(".so") << base + QStringLiteral(".so");
    } else if (native.contains(QLatin1Char('.'))) {
        // "libTolvex.so", "Tolvex.so.2": the operator named the shared library itself.
        bareNames << native;
    } else {
        bareNames << QStringLiteral("lib") + native + QStringLiteral(".so") << native + QStringLiteral(".so");
    }

    QStringList candidates;
    for (const QString& given : folders) {
        QString folder = nativePath(given);
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        // Folder order outranks name order: both names are tried in the first folder before the
        // second one.
        for (const QString& bare : bareNames)
            candidates << folder + bare;
    }
    candidates << bareNames;
    return candidates;
}

} // namespace platform
