#include "helpers/FileHelpers.h"

#include "platform/FileInUse.h"
#include "platform/NativePath.h"

QString TempFolder()
{
    return platform::systemTempFolder();
}

bool IsFileInUse(const QString& path)
{
    return platform::isFileInUse(platform::nativePath(path));
}
