#pragma once

// Flags that live for one polling pass.
struct PassFlags {
    bool quickRepoll = false;  // next tick after 100 ms
    bool anyProcessed = false; // at least one file went to ProcessFile
};

// The FTP pass as the polling cycle sees it.
class RemotePass {
public:
    virtual ~RemotePass() = default;
    // Runs the pass; true when it goes on to the common tail, false when it ended at once.
    virtual bool run(PassFlags& flags) = 0;
};
