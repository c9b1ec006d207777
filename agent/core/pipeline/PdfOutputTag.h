#pragma once
#include "path/SpoolPath.h"

#include <QString>

// The output that a spool file announces with a "<pdf-output=...>" tag in one of its first
// ten lines (the tag in any case), separators "/" or "\\"; the path keeps the case in which
// the job wrote it. Empty when the file is missing, unreadable or has no tag.
// A read error of a plain 8-bit file raises AgentError ("EInOutError").
SpoolPath findPdfOutputTag(const SpoolPath& spoolFile);
