#pragma once
#include "AgentSettings.h"

#include <QStringList>

// The settings as "name=value" lines, one per field, for the debugging trace. A password,
// also inside the kept words, shows as eight asterisks.
QStringList SettingsTraceLines(const AgentSettings& settings, uint32_t savedInterval);

// Sends those lines to the trace when it is on.
void TraceSettings(const AgentSettings& settings, uint32_t savedInterval);
