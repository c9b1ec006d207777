#pragma once
#include <functional>

namespace platform {

// From here SIGTERM, SIGINT and SIGHUP no longer end the process: they are kept (in a
// self-pipe) until installCloseSignals hands them on. Call first thing in main, before
// anything that can take time, so that a close in the first moments of start-up is a clean
// close too.
void catchCloseSignals();

// SIGTERM, SIGINT and SIGHUP become a call of onClose on the thread that runs the Qt event
// loop, never inside the signal handler; one that arrived since catchCloseSignals is handed
// on once the event loop runs. Call after the application object exists (before it, only
// the catching is installed).
void installCloseSignals(std::function<void()> onClose);

// Ignore SIGIO: a lease break during the in-use test must not end the process.
void ignoreLeaseSignal();

} // namespace platform
