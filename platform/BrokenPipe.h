#pragma once

namespace platform {

// A write to a connection that the peer has closed must fail with an error, not end the
// process: ignore SIGPIPE. Safe to call more than once.
void ignoreBrokenPipeSignal();

} // namespace platform
