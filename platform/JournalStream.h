#pragma once

namespace platform {

// True when standard error is the journal's stream: JOURNAL_STREAM names the device and
// inode of this very descriptor (a child that inherited the variable but writes elsewhere
// is not).
bool standardErrorIsJournal();

} // namespace platform
