#pragma once
#include "AgentContext.h"

// Sets the tray tooltip and shows the progress balloon (nothing when silent). The balloon
// text uses "\r" between its lines, as the window's tray draws it.
void ShowTrayInfo(AgentContext& context);
