#pragma once

namespace platform {

// The agent's memory holds the FTP password and the token key, so it leaves no core file:
// it is marked not dumpable (which also keeps other processes of its user from reading its
// memory and environment) and its own core size limit goes to zero, for systems that write
// cores of such processes anyway. False when the system refused either. Call first thing in
// main.
bool disableCoreDumps();

// While it lives, the core size limit is the one the agent started with, so that a program
// started meanwhile inherits that one and dumps as it would without the agent; the agent
// itself stays not dumpable. Around the start of a child only; window thread only.
class ChildCoreLimit {
public:
    ChildCoreLimit();
    ~ChildCoreLimit();
    ChildCoreLimit(const ChildCoreLimit&) = delete;
    ChildCoreLimit& operator=(const ChildCoreLimit&) = delete;
};

} // namespace platform
