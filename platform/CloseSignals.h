#pragma once
#include <csignal>
#include <functional>

namespace platform {

// From here SIGTERM, SIGINT and SIGHUP no longer end the process: they are kept (in a
// self-pipe) until installCloseSignals hands them on. Call first thing in main, before
// anything that can take time, so that a close in the first moments of start-up is a clean
// close too. The three are also let through where the process inherited them blocked (a
// starter that held them over its exec): one that waited there is a close asked for now.
// The agent's own program calls it even before the libraries start (EarlyCloseSignals).
void catchCloseSignals();

// While one lives, the calling thread holds the close signals back: a program started from
// this thread begins with them blocked, so a close sent to it before it could catch them waits
// for it instead of ending it. Signals meant for this process are taken by its other threads
// meanwhile, or once the holder goes.
class CloseSignalsHeld {
public:
    CloseSignalsHeld();
    ~CloseSignalsHeld();
    CloseSignalsHeld(const CloseSignalsHeld&) = delete;
    CloseSignalsHeld& operator=(const CloseSignalsHeld&) = delete;

private:
    sigset_t m_before{}; // the thread's mask before
    bool m_held = false;
};

// SIGTERM, SIGINT and SIGHUP become a call of onClose on the thread that runs the Qt event
// loop, never inside the signal handler; one that arrived since catchCloseSignals is handed
// on once the event loop runs. Call after the application object exists (before it, only
// the catching is installed).
void installCloseSignals(std::function<void()> onClose);

// Ignore SIGIO: a lease break during the in-use test must not end the process.
void ignoreLeaseSignal();

} // namespace platform
