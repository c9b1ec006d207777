#pragma once
#include "PollState.h"

#include <QTimer>
#include <functional>

// Timer1, the poll timer, and the one place that starts, stops or re-intervals it. The polling
// cycle owns it; the FTP pass, the shutdown and start-up say what they want of the next tick
// and never touch the timer itself. Window thread only.
class PollTimer {
public:
    static constexpr int QuickRepollMs = 100;
    // A burst of arriving files is gathered for this long into one pass.
    static constexpr int WakeEarlyMs = 10;

    // onTick runs for every tick (the cycle's Timer1Timer).
    PollTimer(const PollState& poll, std::function<void()> onTick);

    // The next tick after milliseconds, armed now (the first tick, a login retry).
    void retryIn(int milliseconds);
    // No tick until an intent arms the timer again (a pass runs, a close is being decided, the
    // agent is ending).
    void hold();
    // The next tick at the saved poll interval, armed now.
    void resume();
    // The next tick after 100 ms, armed now: an archive was unpacked and may hold more jobs.
    void quickRepoll();
    // A hold that was called off (the close question answered No): on again at the interval of
    // the last intent.
    void releaseHold();
    // Step one of a pass: off, with the saved poll interval for what follows.
    void startOfPass();
    // A file arrived: the next tick after about 10 ms when the timer is armed and due later.
    // A held timer stays held (a pass runs, a close is being decided); the interval stays.
    void wakeEarly();

    int interval() const { return m_timer.interval(); }
    bool isActive() const { return m_timer.isActive(); }
    // For reading: tests ask the timer what it would do instead of waiting for it.
    const QTimer& Timer1() const { return m_timer; }

private:
    void setInterval(uint32_t milliseconds);

    const PollState& m_poll;
    QTimer m_timer;
    QTimer m_wake; // single shot, beside the interval, which it leaves alone
};
