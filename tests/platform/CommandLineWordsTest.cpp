/*
 * Checks that platform::commandLineWords returns the words after the program name as a
 * QStringList, unchanged and in order. The first three tests build an argument vector shaped like
 * main's and compare the list that comes back. The last one drops the list and looks at what the
 * same call leaves in qtArgc and qtArgv.
 */
#include "platform/CommandLineWords.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLineWords, EveryWordArrivesUntouched)
{
    // Words the toolkit would otherwise take for itself, blanks and non-ASCII letters.
    const char* raw[] = {"/opt/pellax/pellax", "-STYLE=dark",        "-style=x", "-platform",
                         "offscreen",          "-reverse",           "-session", "abc",
                         "-DIR=/tmp/a b",      "-DIR=/tmp/\xc3\xa4", "",         "\"q\""};
    std::vector<std::string> storage(std::begin(raw), std::end(raw));
    // The pointers lead into the strings of storage, so storage must not grow or change from here
    // on.
    std::vector<char*> argv;
    for (std::string& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    const QStringList words = platform::commandLineWords(static_cast<int>(storage.size()), argv.data());
    // Eleven words for twelve arguments, as the program path is dropped. The bytes C3 A4 are UTF-8
    // for the one letter U+00E4. QString() matches the empty argument because Qt compares null and
    // empty strings as equal.
    const QStringList expected = {QStringLiteral("-STYLE=dark"),
                                  QStringLiteral("-style=x"),
                                  QStringLiteral("-platform"),
                                  QStringLiteral("offscreen"),
                                  QStringLiteral("-reverse"),
                                  QStringLiteral("-session"),
                                  QStringLiteral("abc"),
                                  QStringLiteral("-DIR=/tmp/a b"),
                                  QStringLiteral("-DIR=/tmp/\u00e4"),
                                  QString(),
                                  QStringLiteral("\"q\"")};
    EXPECT_EQ(words, expected);
}

TEST(CommandLineWords, ManyAndLongWordsArriveWhole)
{
    std::vector<std::string> storage = {"pellax", std::string(100000, 'x')};
    for (int i = 0; i < 10000; ++i)
        storage.push_back("-w" + std::to_string(i));
    std::vector<char*> argv;
    for (std::string& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    const QStringList words = platform::commandLineWords(static_cast<int>(storage.size()), argv.data());
    // One long word plus 10000 numbered ones; an assertion, since first() and last() need a list
    // that is not empty.
    ASSERT_EQ(words.size(), 10001);
    EXPECT_EQ(words.first(), QString(100000, QLatin1Char('x')));
    EXPECT_EQ(words.last(), QStringLiteral("-w9999"));
}

TEST(CommandLineWords, NoWordsBesideTheProgram)
{
    char program[] = "pellax";
    char* argv[] = {program, nullptr};
    EXPECT_TRUE(platform::commandLineWords(1, argv).isEmpty());
    // A count of zero comes with a null vector here, so the vector must not be read in that case.
    EXPECT_TRUE(platform::commandLineWords(0, nullptr).isEmpty());
}

TEST(CommandLineWords, ToolkitVectorHoldsOnlyTheProgramName)
{
    char program[] = "/usr/bin/varnel";
    char word[] = "-style=x";
    char* argv[] = {program, word, nullptr};
    platform::commandLineWords(2, argv);

    EXPECT_EQ(platform::qtArgc(), 1);
    char** qtArgv = platform::qtArgv();
    ASSERT_NE(qtArgv[0], nullptr);
    EXPECT_STREQ(qtArgv[0], "/usr/bin/varnel");
    // The vector ends with a null pointer like main's own, right after the single entry.
    EXPECT_EQ(qtArgv[1], nullptr);
}

} // namespace
