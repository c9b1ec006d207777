#pragma once

// Flags that live for one polling pass.
struct PassFlags {
    bool quickRepoll = false;  // next tick after 100 ms
    bool anyProcessed = false; // at least one file went to ProcessFile
};
