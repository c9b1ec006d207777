#pragma once
#include <QString>

namespace platform {

// True while another process holds the existing file open for writing. A missing file is
// not in use.
bool isFileInUse(const QString& nativeFilePath);

// The slower way to the same answer, used where no lease can be taken (a file of another
// user): looks through the open descriptors of every process that may be inspected.
bool hasOpenWriter(const QString& nativeFilePath);

} // namespace platform
