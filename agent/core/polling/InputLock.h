#pragma once
#include "AgentContext.h"
#include "platform/ExclusiveLock.h"

#include <QString>

// One agent per input. The agent holds a lock on its input for its whole life: the input folder
// itself in local mode; the server, port, folder and pattern in FTP mode (a lock file of this
// machine). While another agent holds it, this one is a standby: it does not poll, says so
// once, and takes over at its first pass after the other one ended or died. A restart's new
// copy waits for the copy it replaces without a word. Window thread only.
class InputLock {
public:
    explicit InputLock(AgentContext& context);

    // Before each pass: true when this agent may poll (it holds the lock, or the input has
    // nothing to lock yet, such as a folder that does not exist).
    bool mayPoll();
    bool standby() const { return m_standby; }
    // The input as the texts name it.
    QString inputText() const;

    // The folder (local mode) or the lock file (FTP mode) the lock is put on.
    QString lockPath() const;

private:
    platform::ExclusiveLock::Outcome tryLock();
    void say(const QString& text);

    AgentContext& m_context;
    platform::ExclusiveLock m_lock;
    bool m_standby = false;
    bool m_saidUnlockable = false;
    bool m_firstAttempt = true;
    int m_quietAttempts = 0;
};
