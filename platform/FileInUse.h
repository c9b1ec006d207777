#pragma once
#include <QString>

namespace platform {

// True while another process holds the existing file open for writing. A missing file is
// not in use.
bool isFileInUse(const QString& nativeFilePath);

} // namespace platform
