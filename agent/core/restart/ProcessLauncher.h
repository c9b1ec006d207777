#pragma once
#include <QString>
#include <QStringList>

// Starts a new detached process. The program implementation uses QProcess; tests record.
class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;
    virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;
};
