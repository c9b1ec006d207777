#pragma once
#include <functional>

namespace platform {

// SIGTERM, SIGINT and SIGHUP become a call of onClose on the thread that runs the Qt event
// loop (through a self-pipe), never inside the signal handler. Call once, after the
// application object exists (before it, nothing is installed).
void installCloseSignals(std::function<void()> onClose);

// Ignore SIGIO: a lease break during the in-use test must not end the process.
void ignoreLeaseSignal();

} // namespace platform
