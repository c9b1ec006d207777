#include "platform/CloseSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace platform {

namespace {
int g_pipe[2] = {-1, -1};
bool g_notifierInstalled = false;

std::function<void()>& closeHandler()
{
    static std::function<void()> handler;
    return handler;
}

void closeSignalSet(sigset_t& set)
{
    sigemptyset(&set);
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&set, signalNumber);
}

extern "C" void onCloseSignal(int signalNumber)
{
    const int savedErrno = errno;
    const char byte = static_cast<char>(signalNumber);
    // Only async-signal-safe work here; a full pipe means a close is already pending.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}
} // namespace

void catchCloseSignals()
{
    if (g_pipe[0] >= 0)
        return;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        struct sigaction action {};
        action.sa_handler = onCloseSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP})
            ::sigaction(signalNumber, &action, nullptr);
    } else {
        g_pipe[0] = g_pipe[1] = -1;
    }
    // Inherited blocked, they would never arrive: a close sent meanwhile is handed on now (and
    // without the pipe it ends the process as by default, which beats a process deaf to it).
    sigset_t close;
    closeSignalSet(close);
    ::pthread_sigmask(SIG_UNBLOCK, &close, nullptr);
}

CloseSignalsHeld::CloseSignalsHeld()
{
    sigset_t close;
    closeSignalSet(close);
    m_held = ::pthread_sigmask(SIG_BLOCK, &close, &m_before) == 0;
}

CloseSignalsHeld::~CloseSignalsHeld()
{
    if (m_held)
        ::pthread_sigmask(SIG_SETMASK, &m_before, nullptr);
}

void installCloseSignals(std::function<void()> onClose)
{
    closeHandler() = std::move(onClose);
    // The notifier needs the application's event loop; without one the signals keep their
    // default action.
    if (g_notifierInstalled || !QCoreApplication::instance())
        return;
    catchCloseSignals();
    if (g_pipe[0] < 0)
        return;
    g_notifierInstalled = true;
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char buffer[64];
        bool any = false;
        while (::read(g_pipe[0], buffer, sizeof buffer) > 0)
            any = true;
        if (any && closeHandler())
            closeHandler()();
    });
}

void ignoreLeaseSignal()
{
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGIO, &action, nullptr);
}

} // namespace platform
