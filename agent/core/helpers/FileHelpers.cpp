/*
 * Forwards to the platform layer, which determines the folder.
 */
#include "helpers/FileHelpers.h"

#include "platform/NativePath.h"

QString TempFolder()
{
    return platform::systemTempFolder();
}
