#pragma once
#include <cstdint>

// State of the polling cycle, one instance for the agent's life. Window thread only.
struct PollState {
    bool connected = false;   // an FTP session is open and in the input folder
    bool loginFailed = false; // the last connection attempt failed; a retry series runs
    int retryCount = 0;
    uint32_t savedInterval = 2000; // the poll interval, restored at the start of every tick
    bool freshStart = true;        // no entry of a local pass examined since start
    bool closing = false;          // the main window has been closed
    bool passRunning = false;      // a pass is in progress; a second one never starts
};
