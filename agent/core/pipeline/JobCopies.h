#pragma once
#include "path/SpoolPath.h"
#include "platform/RegularFile.h"

#include <QString>

class AgentContext;
namespace platform {
class DiskFlush;
}

// Copies the file into folder (a setting ending with a separator) under its own name,
// replacing a file of that name. When the copy fails, a stamped log line
// "*copy failed: " + target + "*" says so and false is returned. With a later flush the copy
// waits there for the disk instead of being flushed by itself.
bool copyIntoFolder(AgentContext& context, const SpoolPath& path, const QString& folder,
                    platform::DiskFlush* later = nullptr);

// The same from the file as it was handed to the engine (held open since), whatever its name
// holds now. A held file that changed since, also while it was being copied, is not copied
// (nothing logged, JobChanged): its bytes are no longer what was printed.
enum class JobCopy { Made, Failed, JobChanged };
JobCopy copyIntoFolder(AgentContext& context, const SpoolPath& path, const QString& folder,
                       const platform::RegularFile& handedOver, platform::DiskFlush* later = nullptr);
