#pragma once
#include "MessageSink.h"
#include "path/SpoolPath.h"
#include "restart/ProcessLauncher.h"

#include <QString>
#include <functional>

// Opens the file with the program associated with its type and waits until that program
// ends or the application closes, calling pump about every 50 ms so that window events
// keep running. parameters (one argument) and folder (working folder) are left out when
// empty; showMode is kept for callers and has no effect here. When the program cannot be
// started, the file, "\n" and the reason are shown with an OK button and the result is -1;
// otherwise 0. terminating, when given, is asked at every step: once it answers true the
// wait ends and the program is left running.
int ShellExecute_AndWait(ProcessLauncher& launcher, const SpoolPath& file, const QString& parameters,
                         const SpoolPath& folder, int showMode, MessageSink& messages,
                         const std::function<void()>& pump, const std::function<bool()>& terminating = {});
