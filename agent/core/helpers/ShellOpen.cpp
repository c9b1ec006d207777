#include "helpers/ShellOpen.h"

#include "log/Trace.h"
#include "platform/Programs.h"

#include <QCoreApplication>
#include <QList>
#include <QProcess>

namespace {
// Programs still open when the agent stopped waiting. Destroying their QProcess would end
// them, so each is kept until it finishes by itself.
QList<QProcess*>& leftRunning()
{
    // Never destroyed: the programs may outlive every static object of the agent.
    static auto* processes = new QList<QProcess*>;
    return *processes;
}

void leaveRunning(QProcess* process)
{
    leftRunning().append(process);
    QObject::connect(process, &QObject::destroyed, [process] { leftRunning().removeOne(process); });
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
}
} // namespace

int ShellExecute_AndWait(const SpoolPath& file, const QString& parameters, const SpoolPath& folder,
                         int showMode, MessageSink& messages, const std::function<void()>& pump,
                         const std::function<bool()>& terminating)
{
    const auto applicationEnding = [&] {
        return QCoreApplication::closingDown() || (terminating && terminating());
    };
    Q_UNUSED(showMode);
    Trace::enterMethod(QStringLiteral("ShellExecute_AndWait ") + file.native());

    const platform::Invocation opener = platform::openWithAssociatedProgram(file.native());
    QString failure;
    // Heap object: when the wait ends because the agent closes, the opened program is left
    // running instead of being killed with the QProcess.
    auto* process = new QProcess;
    if (opener.program.isEmpty()) {
        failure = QStringLiteral("No program is installed that opens documents (xdg-open).");
    } else {
        QStringList arguments = opener.arguments;
        if (!parameters.isEmpty())
            arguments << parameters;
        process->setProgram(opener.program);
        process->setArguments(arguments);
        if (!folder.isEmpty())
            process->setWorkingDirectory(folder.native());
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start();
        if (!process->waitForStarted())
            failure = process->errorString();
    }

    int result = 0;
    if (!failure.isEmpty()) {
        Trace::error(file.native() + QStringLiteral(" - ") + failure);
        delete process;
        messages.show(file.native() + QStringLiteral("\n") + failure, MessageFlags::Ok);
        result = -1;
    } else {
        while (process->state() != QProcess::NotRunning && !applicationEnding()) {
            if (pump)
                pump();
            process->waitForFinished(100);
        }
        if (process->state() == QProcess::NotRunning) {
            if (process->exitStatus() == QProcess::CrashExit)
                Trace::message(QStringLiteral("GetExitProcess: %1 (%2)")
                                   .arg(process->errorString())
                                   .arg(static_cast<int>(process->error())));
            delete process;
        } else {
            leaveRunning(process);
        }
    }

    Trace::exitMethod(QStringLiteral("ShellExecute_AndWait"));
    return result;
}
