/*
 * Checks the packed date and time and the two sort orders of a file listing. Both tests walk a
 * table of cases through one loop and never touch the disk.
 */
#include "polling/FileList.h"

#include <gtest/gtest.h>

TEST(DosDateTime, PacksTheLocalDateAndTimeInTwoSecondSteps)
{
    const struct {
        QDateTime when;
        // For 18 December 2026, 10:21:31, the high half holds 2026 - 1980 = 46, 12 and 18; the low
        // half holds 10, 21 and 31 / 2 = 15, so the odd second is lost. The year 2107 sets the top
        // bit, hence the step through uint32_t.
        int32_t packed;
    } cases[] = {
        {QDateTime(QDate(1980, 1, 1), QTime(0, 0)), int32_t((1 << 5 | 1) << 16)},
        {QDateTime(QDate(2026, 12, 18), QTime(10, 21, 31)),
         int32_t(uint32_t(46 << 9 | 12 << 5 | 18) << 16 | (10 << 11 | 21 << 5 | 15))},
        {QDateTime(QDate(1970, 6, 1), QTime(12, 0)), int32_t((1 << 5 | 1) << 16)}, // before 1980
        {QDateTime(QDate(2107, 12, 31), QTime(23, 59, 59)),
         int32_t(uint32_t(127 << 9 | 12 << 5 | 31) << 16 | (23 << 11 | 59 << 5 | 29))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DosDateTime(c.when), c.packed) << c.when.toString().toStdString();
}

TEST(CompareFileList, OrdersByNameOrTime)
{
    const struct {
        FileList a, b;
        char order;
        // The key not asked for has no say: times 0 and 9 still tie under 'N'.
        int expected;
    } cases[] = {
        {{"a.txt", 5}, {"B.txt", 1}, 'N', -1},  {{"B.txt", 1}, {"a.txt", 5}, 'N', 1},
        {{"ABC", 0}, {"abc", 9}, 'N', 0},       {{"ab", 0}, {"abc", 0}, 'N', -1},
        {{"a_", 0}, {"aB", 0}, 'N', 1},         // "_" sorts after the capitals
        {{"\u00e9", 0}, {"\u00c9", 0}, 'N', 1}, // only a to z are folded
        {{"z", 1}, {"a", 2}, 'T', -1},          {{"z", 2}, {"a", 2}, 'T', 0},
        {{"z", 3}, {"a", -3}, 'T', 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompareFileList(c.a, c.b, QLatin1Char(c.order)), c.expected)
            << c.a.Name.toStdString() << " " << c.b.Name.toStdString() << " " << c.order;
}
