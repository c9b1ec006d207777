#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>

// A process the agent starts: the program and its arguments (no shell parses either), the
// folder it starts in (empty: the agent's own), whether its input is empty (end of file at
// once) instead of the agent's own, and whether it inherits the token key variables (only the
// agent's own new copy needs them). Otherwise it inherits the agent's environment. Its output
// goes where the agent's goes.
struct ProcessStart {
    ProcessStart(QString program, QStringList arguments)
        : program(std::move(program)), arguments(std::move(arguments))
    {
    }

    QString program;
    QStringList arguments;
    QString workingFolder;
    bool emptyInput = true;
    bool inheritsTokenKey = false;
    // The agent's own new copy: it begins with the close signals held back, so that a close
    // sent to it before it can catch one waits for it instead of ending it unannounced.
    bool holdsCloseSignals = false;
    // Bytes for a detached start alone (the agent's hand-over to its new copy): the program
    // inherits a sealed memory file with them, whose descriptor this variable names; no other
    // program inherits it. A start whose bytes cannot be handed goes ahead without them.
    QByteArray handedBytes;
    QByteArray handedBytesVariable;
};

// How a run that was waited for ended.
struct ProcessRun {
    enum class Outcome {
        NotStarted,  // error says why
        Finished,    // ended by itself, whatever its exit code
        Crashed,     // ended by a signal; error and errorCode say how
        LeftRunning, // the wait was cancelled; the process lives on by itself
    };
    Outcome outcome = Outcome::NotStarted;
    QString error;
    int errorCode = 0;
};

// Starts processes for the agent: its own new copy, batch files, "-EXEC=" programs and the
// programs that open documents. The program implementation uses QProcess; tests record.
// Window thread only.
class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;

    // Starts a process that lives on by itself. False when it could not be started.
    virtual bool startDetached(const ProcessStart& start) = 0;
    // The process id of the last process startDetached started; 0 when unknown.
    virtual qint64 lastStartedPid() const { return 0; }
    // Asks the process startDetached last started to close, as the system would. False when
    // it is gone or cannot be reached.
    virtual bool askLastStartedToClose() { return false; }

    // Starts the process and returns once it has ended, calling pump (when given) about every
    // 50 ms meanwhile so that window events run. cancelled (when given) is asked at every step:
    // once it answers true, the wait ends and the process is left running.
    virtual ProcessRun runAndWait(const ProcessStart& start, const std::function<void()>& pump,
                                  const std::function<bool()>& cancelled = {}) = 0;
};
