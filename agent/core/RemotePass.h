#pragma once
#include "PassFlags.h"

// The FTP pass as the polling cycle sees it.
class RemotePass {
public:
    virtual ~RemotePass() = default;
    // Runs the pass; true when it goes on to the common tail, false when it ended at once.
    virtual bool run(PassFlags& flags) = 0;
};
