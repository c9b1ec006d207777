#pragma once

// How start-up ended: the poll timer runs; the agent asked for its own end and stops once
// control reaches the event loop (with the exit code its reason gave); or the input folder was
// refused (exit code 1).
enum class StartUpOutcome { Run, EndRequested, ExitCode1 };
