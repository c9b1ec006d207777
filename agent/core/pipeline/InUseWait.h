#pragma once
#include "path/SpoolPath.h"

class AgentContext;
namespace platform {
class RegularFile;
}

// A file that another process still writes gets one second to be let go. Returns true when
// it is still in use and is to be skipped ("*skip*" ends its log line); with "-NOCHECK" it is
// processed anyway. markStatusFile shows "*WAIT FOR* " in front of the file being handled.
// held: the file as the caller holds it open, tested without opening it again.
bool skipWhileInUse(AgentContext& context, const SpoolPath& path, bool markStatusFile,
                    const platform::RegularFile* held = nullptr);
