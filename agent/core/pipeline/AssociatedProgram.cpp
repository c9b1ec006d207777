/*
 * Asks the platform for the opener of a file, runs it through the launcher and gathers what keeps
 * it from starting into one failure text. An empty text gives 0; a filled one is traced, shown and
 * returned as -1.
 */
#include "pipeline/AssociatedProgram.h"

#include "log/Trace.h"
#include "platform/Programs.h"

int ShellExecute_AndWait(ProcessLauncher& launcher, const SpoolPath& file, const QString& parameters,
                         const SpoolPath& folder, int showMode, MessageSink& messages,
                         const std::function<void()>& pump, const std::function<bool()>& terminating)
{
    Q_UNUSED(showMode);
    Trace::enterMethod(QStringLiteral("ShellExecute_AndWait ") + file.shown());

    const platform::Invocation opener = platform::openWithAssociatedProgram(file.native());
    QString failure;
    if (opener.program.isEmpty()) {
        failure = QStringLiteral("No program is installed that opens documents (xdg-open).");
    } else {
        ProcessStart start(opener.program, opener.arguments);
        // Added after the opener's own arguments as a single one, so spaces in it do not split it.
        if (!parameters.isEmpty())
            start.arguments << parameters;
        if (!folder.isEmpty())
            start.workingFolder = folder.native();
        // When the wait ends because the agent closes, the opened program is left running.
        const ProcessRun run = launcher.runAndWait(start, pump, terminating);
        // Only a program that did not start is a failure. One that crashed had been opened, so it
        // is just traced and the result stays 0.
        if (run.outcome == ProcessRun::Outcome::NotStarted)
            failure = run.error;
        else if (run.outcome == ProcessRun::Outcome::Crashed)
            Trace::message(QStringLiteral("GetExitProcess: %1 (%2)").arg(run.error).arg(run.errorCode));
    }

    int result = 0;
    if (!failure.isEmpty()) {
        Trace::error(file.shown() + QStringLiteral(" - ") + failure);
        messages.showWithApplicationTitle(file.shown() + QStringLiteral("\n") + failure, MessageFlags::Ok);
        result = -1;
    }
    Trace::exitMethod(QStringLiteral("ShellExecute_AndWait"));
    return result;
}
