#pragma once
#include "path/SpoolPath.h"

#include <QString>

// The output that a spool file announces with a "<pdf-output=...>" tag in one of its first
// ten lines (the tag in any case), separators "/" or "\\"; the path keeps the case in which
// the job wrote it. Empty when the file is missing, unreadable or has no tag.
// A read error of a plain 8-bit file raises AgentError ("EInOutError").
SpoolPath findPdfOutputTag(const SpoolPath& spoolFile);

class FileHead;
// The same from the head of a file already open (the job handed to the engine): the type sniff
// and the scan share the head's one read; only ten lines longer than the head read on.
SpoolPath findPdfOutputTag(FileHead& head);
