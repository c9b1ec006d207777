#pragma once
class AgentContext;

// Waits about ms milliseconds while window events keep running (the context's pump).
// Returns early with false when the main window is being closed.
bool waitWhilePumping(AgentContext& context, int ms);
