#pragma once
#include "AgentSettings.h"

#include <QStringList>

// First pass over the words: every word except the window position, the start count and the
// two visibility words is kept for a self-restart, invalid and empty words included.
void CollectRelaunchWords(const QStringList& words, AgentSettings& settings);
