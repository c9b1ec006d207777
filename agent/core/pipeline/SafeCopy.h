#pragma once
#include <QString>

// Copies a file under a temporary name in the target's folder and then renames it over the
// target, so that a crash never leaves half a file where a good copy stood. Both paths are
// native. Returns false when the copy could not be made; the target is then unchanged.
bool SafeCopy(const QString& nativeSource, const QString& nativeTarget);
