#pragma once
#include "platform/FolderWatch.h"

#include <QSocketNotifier>
#include <functional>
#include <memory>

// Listens to the input folder's watch (the one the in-use test keeps) for files closed after
// writing or moved in, so that the poll need not wait for its interval. What the watch cannot
// see (writers on other machines, a watch that failed or ended) is left to the interval.
// Window thread only.
class ArrivalWake {
public:
    // onArrival runs when a file arrived while no pass runs.
    explicit ArrivalWake(std::function<void()> onArrival) : m_onArrival(std::move(onArrival)) {}

    // From now on, wakes for what the watch sees; null or inactive: never.
    void listen(platform::FolderWatch* watch);
    bool listening() const { return m_watch != nullptr; }

    // A pass begins: what arrived so far is in the listing that follows, and what arrives
    // until its end is kept for afterwards.
    void startOfPass();
    // The pass ended: true when a file arrived after its listing began.
    bool endOfPass();

private:
    void readWatch();
    bool takeArrivals();
    void stopListening();

    std::function<void()> m_onArrival;
    platform::FolderWatch* m_watch = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_passRunning = false;
    bool m_arrivedDuringPass = false;
};
