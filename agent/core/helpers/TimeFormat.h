#pragma once
#include <QString>

// A locale's time format without its time zone: every word of "t" letters is taken out with
// the blanks before it, and the ends are trimmed ("h:mm:ss AP t" gives "h:mm:ss AP"). A plain
// scan: it runs for every file's date in the log.
QString timeFormatWithoutZone(const QString& format);
