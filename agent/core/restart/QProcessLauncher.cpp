#include "restart/QProcessLauncher.h"

#include "log/Trace.h"
#include "platform/CloseSignals.h"
#include "platform/CoreDumps.h"
#include "platform/HandedBytes.h"
#include "platform/ServiceManager.h"
#include "token/TokenKey.h"

#include <QCoreApplication>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <memory>
#include <optional>

namespace {

constexpr int WaitStep = 50; // ms between two pumps while a process runs

void prepare(QProcess& process, const ProcessStart& start)
{
    process.setProgram(start.program);
    process.setArguments(start.arguments);
    if (!start.workingFolder.isEmpty())
        process.setWorkingDirectory(start.workingFolder);
    if (start.emptyInput)
        process.setStandardInputFile(QProcess::nullDevice());
    else
        process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    // Read now, not at start-up: the environment is the agent's as it stands.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!start.inheritsTokenKey) {
        for (const QString& variable : token::TokenKeyVariables())
            environment.remove(variable);
    }
    // The service manager's variables belong to the agent: its new copy (the one that inherits
    // the key) takes over the notifications and the watchdog, which names the agent's process
    // id; other programs get none of them.
    for (const QString& variable : platform::serviceManagerVariables(start.inheritsTokenKey))
        environment.remove(variable);
    process.setProcessEnvironment(environment);
}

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

bool QProcessLauncher::startDetached(const ProcessStart& start)
{
    QProcess process;
    prepare(process, start);
    std::optional<platform::SealedBytes> handed;
    if (!start.handedBytes.isEmpty()) {
        handed.emplace(start.handedBytes);
        if (handed->isOpen()) {
            QProcessEnvironment environment = process.processEnvironment();
            environment.insert(QString::fromLatin1(start.handedBytesVariable),
                               QString::number(handed->descriptor()));
            process.setProcessEnvironment(environment);
        } else {
            Trace::warning(QStringLiteral("started without its hand-over, it could not be made: ") +
                           handed->error());
            handed.reset();
        }
    }
    // The agent's own zero core limit is not the started program's business.
    const platform::ChildCoreLimit childLimit;
    // Held on this thread only for the start: the new copy inherits them held.
    std::optional<platform::CloseSignalsHeld> heldForTheNewCopy;
    if (start.holdsCloseSignals)
        heldForTheNewCopy.emplace();
    // Inherited by this start alone; the new copy keeps its own descriptor of the file when
    // this one closes with the object.
    std::optional<platform::InheritedBytes> inherited;
    if (handed)
        inherited.emplace(*handed);
    m_lastStartedPid = 0;
    m_lastStarted = {};
    if (!process.startDetached(&m_lastStartedPid))
        return false;
    m_lastStarted = platform::StartedProcess(m_lastStartedPid);
    return true;
}

ProcessRun QProcessLauncher::runAndWait(const ProcessStart& start, const std::function<void()>& pump,
                                        const std::function<bool()>& cancelled)
{
    auto process = std::make_unique<QProcess>();
    prepare(*process, start);
    {
        const platform::ChildCoreLimit childLimit;
        process->start();
    }
    if (!process->waitForStarted(-1))
        return {ProcessRun::Outcome::NotStarted, process->errorString(), static_cast<int>(process->error())};

    const auto stopWaiting = [&] { return QCoreApplication::closingDown() || (cancelled && cancelled()); };
    while (process->state() != QProcess::NotRunning && !stopWaiting()) {
        if (pump)
            pump();
        process->waitForFinished(WaitStep);
    }
    if (process->state() != QProcess::NotRunning) {
        leaveRunning(process.release());
        return {ProcessRun::Outcome::LeftRunning, {}, 0};
    }
    if (process->exitStatus() == QProcess::CrashExit)
        return {ProcessRun::Outcome::Crashed, process->errorString(), static_cast<int>(process->error())};
    return {ProcessRun::Outcome::Finished, {}, 0};
}
