#pragma once
#include "path/SpoolPath.h"

// 0 ANSI text, 1 UTF-8 (mark, "<utf-8>" header, or not examinable), 2 UTF-16 LE, 3 UTF-16 BE,
// 4 RTF, 5 OLE compound file.
int TypeOfTextFile(const SpoolPath& path);

class FileHead;
// The same from the head of a file already open: nothing is opened or read again.
int TypeOfTextFile(const FileHead& head);
