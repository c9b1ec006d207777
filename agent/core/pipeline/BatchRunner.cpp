/*
 * Hands a batch file to the interpreter, either detached or as a child awaited in 50 ms steps with
 * the pump called between them.
 */
#include "pipeline/BatchRunner.h"

#include "platform/Programs.h"

#include <QProcess>

bool BatchRunner::run(const QString& nativeBatchPath, bool wait) const
{
    const platform::Invocation invocation = platform::batchInvocation(nativeBatchPath);
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!wait) {
        process.setProgram(invocation.program);
        process.setArguments(invocation.arguments);
        return process.startDetached();
    }
    process.start(invocation.program, invocation.arguments);
    if (!process.waitForStarted(-1))
        return false;
    constexpr int step = 50;
    while (!process.waitForFinished(step)) {
        // waitForFinished also returns false once the process is no longer running; without this
        // test the loop would not end then.
        if (process.state() == QProcess::NotRunning)
            break;
        if (m_pump)
            m_pump();
    }
    return true;
}
