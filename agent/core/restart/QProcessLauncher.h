#pragma once
#include "restart/ProcessLauncher.h"

// Starts the program detached with its words as an argument list: no shell parses them, so a
// word with blanks arrives whole. The new process inherits the current folder.
class QProcessLauncher : public ProcessLauncher {
public:
    bool startDetached(const QString& program, const QStringList& arguments) override;
};
