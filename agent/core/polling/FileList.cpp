/*
 * Packs a file's change time into one integer and orders listing entries by that integer or by
 * name.
 */
#include "polling/FileList.h"

#include "helpers/TextHelpers.h"

int32_t DosDateTime(const QDateTime& local)
{
    if (!local.isValid())
        return DosDateTime(QDateTime(QDate(1980, 1, 1), QTime(0, 0)));
    const QDate d = local.date();
    const QTime t = local.time();
    if (d.year() < 1980)
        return DosDateTime(QDateTime(QDate(1980, 1, 1), QTime(0, 0)));
    if (d.year() > 2107)
        return DosDateTime(QDateTime(QDate(2107, 12, 31), QTime(23, 59, 58)));
    // 5 March 2024 gives 44 << 9 | 3 << 5 | 5 = 22629; the clamps keep the year offset within 7
    // bits.
    const uint32_t date = uint32_t(d.year() - 1980) << 9 | uint32_t(d.month()) << 5 | uint32_t(d.day());
    const uint32_t time = uint32_t(t.hour()) << 11 | uint32_t(t.minute()) << 5 | uint32_t(t.second() / 2);
    // Years from 2044 set the top bit, so the result is negative.
    return static_cast<int32_t>(date << 16 | time);
}

int CompareFileList(const FileList& a, const FileList& b, QChar sortOrder)
{
    if (sortOrder == QLatin1Char('T'))
        return a.Time > b.Time ? 1 : (a.Time < b.Time ? -1 : 0);
    // Names differing only in ASCII case, such as "a.txt" and "A.TXT", tie.
    const int c = QString::compare(AsciiUpper(a.Name), AsciiUpper(b.Name), Qt::CaseSensitive);
    return c > 0 ? 1 : (c < 0 ? -1 : 0);
}
