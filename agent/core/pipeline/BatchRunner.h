#pragma once
#include <QString>
#include <functional>

// Runs a batch file through the command interpreter ($COMSPEC when set, else /bin/sh) with
// the file as its one argument, so that no character of its name is taken as a command.
// The interpreter gets no input (end of file at once) and writes to the agent's own output.
class BatchRunner {
public:
    explicit BatchRunner(std::function<void()> pump) : m_pump(std::move(pump)) {}

    // True when the process was started; with wait, returns only after it ended, calling
    // pump while it runs.
    bool run(const QString& nativeBatchPath, bool wait) const;

private:
    std::function<void()> m_pump;
};
