#pragma once
#include <functional>

// How the agent goes out. The flags the behaviour is told in stay where they are read
// (closeRequested in the context, closing in the poll state, quitWhenDone in the settings);
// this class is the one writer of the first two and holds the rest. The stages, in the order
// the agent passes them; one may be skipped, none is undone, except that a close question
// answered No goes back to Running:
//
//   Starting      start-up runs; a close signal waits for its end (the log and the window
//                 are not ready)
//   Running       polling
//   CloseAgreed   the operator said Yes, the agent runs silent, the system sent a close
//                 signal, start-up gave up, or a restart handed over to a new copy
//                 (closeRequested is set)
//   WindowClosed  the window closed: the cycle stops after its current file (closing is set)
//   Ending        the application was asked to end; the event loop ends once no pass runs
//   Left          the event loop was told to end (once)
//
// Window thread only.
class AgentLifetime {
public:
    enum class Stage { Starting, Running, CloseAgreed, WindowClosed, Ending, Left };
    // The process's exit code, as a service manager reads it: 0 for every close the operator or
    // the system asked for (a restart's hand-over too).
    enum class ExitCode { Closed = 0, RootRefused = 1, StartUpFailed = 2, HostGivenUp = 3 };

    AgentLifetime(bool& closeRequested, bool& closing) : m_closeRequested(closeRequested), m_closing(closing)
    {
    }

    // A close signal while start-up runs: true when it was kept for the end of start-up.
    bool keepSignalDuringStartUp();
    // Start-up is over; true when a close signal came during it and is to be handled now.
    bool startUpDone();
    // The close is agreed: later close queries pass without a question.
    void closeAgreed();
    // The close question was answered No.
    void closeCancelled();
    // SIGTERM, SIGINT or SIGHUP: a close that needs no answer.
    void endBySignal();
    // A new copy runs and takes over; this one closes without a question.
    void restartHandedOver();
    // The window closed.
    void windowClosed();
    // Asks the application to end once control is back in the event loop, with the exit code
    // of the reason; the first request counts, and onEndRequested runs for it.
    void requestEnd(ExitCode code = ExitCode::Closed);
    // Ending to Left: true the one time the event loop is to be told to end.
    bool leaveEventLoop();

    Stage stage() const { return m_stage; }
    bool endRequested() const { return m_stage >= Stage::Ending; }
    bool handedOver() const { return m_handedOver; }
    bool endedBySignal() const { return m_bySignal; }
    int exitCode() const { return int(m_exitCode); }

    // Runs once, when the window closes: whatever waits on the outside world gives up.
    std::function<void()> onWindowClosed;
    // The program quits its event loop from here; tests read endRequested().
    std::function<void()> onEndRequested;

private:
    void reach(Stage stage);

    bool& m_closeRequested;
    bool& m_closing;
    Stage m_stage = Stage::Starting;
    bool m_signalKept = false;
    bool m_handedOver = false;
    bool m_bySignal = false;
    ExitCode m_exitCode = ExitCode::Closed;
};
