#include "platform/NativePath.h"
#include "platform/Programs.h"

#include <QStandardPaths>

namespace platform {

Invocation batchInvocation(const QString& nativeBatchPath)
{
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
    const QString native = nativePath(name);
    if (native.isEmpty())
        return {};
    if (native.contains(QLatin1Char('/')))
        return {native};

    QStringList bareNames;
    if (native.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive)) {
        const QString base = native.left(native.size() - 4);
        bareNames << QStringLiteral("lib") + base + QStringLiteral(".so") << base + QStringLiteral(".so");
    } else if (native.contains(QLatin1Char('.'))) {
        // "libTolvex.so", "Tolvex.so.2": the operator named the shared library itself.
        bareNames << native;
    } else {
        bareNames << QStringLiteral("lib") + native + QStringLiteral(".so") << native + QStringLiteral(".so");
    }

    QStringList candidates;
    if (!programFolder.isEmpty()) {
        QString folder = nativePath(programFolder);
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        for (const QString& bare : bareNames)
            candidates << folder + bare;
    }
    candidates << bareNames;
    return candidates;
}

} // namespace platform
