#include "helpers/FileHelpers.h"

#include "platform/FileInUse.h"
#include "platform/NativePath.h"

QString TempFolder()
{
    return platform::systemTempFolder();
}

bool IsFileInUse(const SpoolPath& path)
{
    return platform::isFileInUse(path.native());
}
