// Linked into the agent's own program alone (never into a library or a test program, whose
// close signals must keep their standard action).
//
// The loader maps and starts some sixty libraries before main runs, which takes milliseconds;
// a close sent meanwhile would end the process with no word in the log. The pre-start list of
// an executable runs before any library's own start-up, right after the loader has bound the
// names, which is as early as a handler can be in place.
#include "platform/CloseSignals.h"

namespace {

void catchBeforeTheLibrariesStart(int, char**, char**)
{
    // Only the self-pipe and sigaction: nothing here needs a library that has not started.
    platform::catchCloseSignals();
}

[[gnu::used, gnu::section(".preinit_array")]] void (*const catchEarly)(int, char**,
                                                                       char**) = catchBeforeTheLibrariesStart;

} // namespace
