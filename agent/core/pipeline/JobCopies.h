#pragma once
#include "path/SpoolPath.h"

#include <QString>

class AgentContext;

// Copies the file into folder (a setting ending with a separator) under its own name,
// replacing a file of that name. When the copy fails, a stamped log line
// "*copy failed: " + target + "*" says so and false is returned.
bool copyIntoFolder(AgentContext& context, const SpoolPath& path, const QString& folder);
