// Where both programs find the shared token key.
#include "token/TokenKey.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

#include <cstdlib>

using token::ReadTokenKey;

namespace {

// Gives each test its own folder and clears both variables before and after it. The environment
// belongs to the whole process, so a variable left behind would decide the key in later tests, and
// one set in the developer's shell would do so in the first.
class TokenKeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        qunsetenv("PELLAX_TOKEN_KEY");
        qunsetenv("PELLAX_TOKEN_KEY_FILE");
    }
    void TearDown() override
    {
        qunsetenv("PELLAX_TOKEN_KEY");
        qunsetenv("PELLAX_TOKEN_KEY_FILE");
    }
    // Returns the full path, ready to be put in a variable. The file is closed when the QFile goes
    // out of scope, so the content can be read once this returns. EXPECT_TRUE is used because the
    // ASSERT macros need a function returning void.
    QString write(const QString& name, const QByteArray& content)
    {
        const QString path = m_folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }
    QTemporaryDir m_folder;
};

// All three places hold a different key, so the key that comes back tells which place was used.
TEST_F(TokenKeyTest, EnvironmentComesFirst)
{
    write("token.key", "ffffffffffffffff");
    qputenv("PELLAX_TOKEN_KEY", "0123456789abcdef");
    qputenv("PELLAX_TOKEN_KEY_FILE", write("named.key", "eeeeeeeeeeeeeeee").toLocal8Bit());
    const token::TokenKey key = ReadTokenKey(m_folder.path());
    EXPECT_EQ(key.key, "0123456789abcdef");
    EXPECT_EQ(key.source, "the environment variable PELLAX_TOKEN_KEY");
}

TEST_F(TokenKeyTest, NamedFileBeforeTheFileBesideTheProgram)
{
    write("token.key", "ffffffffffffffff");
    const QString named = write("named.key", "eeeeeeeeeeeeeeee");
    qputenv("PELLAX_TOKEN_KEY_FILE", named.toLocal8Bit());
    const token::TokenKey key = ReadTokenKey(m_folder.path());
    EXPECT_EQ(key.key, "eeeeeeeeeeeeeeee");
    EXPECT_TRUE(key.source.contains("named.key"));
}

struct FileCase {
    const char* name;
    QByteArray content;
    QString key;
};

void PrintTo(const FileCase& c, std::ostream* out)
{
    *out << c.name;
}

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base.
class TokenKeyFileTest : public TokenKeyTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(TokenKeyFileTest, FileBesideTheProgram)
{
    write("token.key", GetParam().content);
    const token::TokenKey key = ReadTokenKey(m_folder.path());
    EXPECT_EQ(key.key, GetParam().key);
    EXPECT_EQ(key.source, "the file " + QDir::toNativeSeparators(m_folder.filePath("token.key")));
    // The source text is meant for messages and must not give the key away. The empty key is left
    // out because every string contains the empty string.
    EXPECT_FALSE(key.source.contains(GetParam().key) && !GetParam().key.isEmpty());
}

// At most one line end is removed, "\n" or "\r\n"; blanks stay. "0123456789abcdef \n" therefore
// gives 17 characters, which setKey() refuses, rather than being quietly corrected.
INSTANTIATE_TEST_SUITE_P(
    Contents, TokenKeyFileTest,
    ::testing::Values(FileCase{"Bare", "0123456789abcdef", "0123456789abcdef"},
                      FileCase{"OneLineEnd", "0123456789abcdef\n", "0123456789abcdef"},
                      FileCase{"OneWindowsLineEnd", "0123456789abcdef\r\n", "0123456789abcdef"},
                      // More than one line end is not trimmed: the length check reports it.
                      FileCase{"TwoLineEnds", "0123456789abcdef\n\n", "0123456789abcdef\n"},
                      FileCase{"TrailingBlankKept", "0123456789abcdef \n", "0123456789abcdef "},
                      FileCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The source is filled in even when no key was found, so that a message can say where one was
// expected.
TEST_F(TokenKeyTest, NoKeyAnywhereSaysWhereItWasLookedFor)
{
    const token::TokenKey key = ReadTokenKey(m_folder.path());
    EXPECT_TRUE(key.key.isEmpty());
    EXPECT_EQ(key.source, "the file " + QDir::toNativeSeparators(m_folder.filePath("token.key")));
}

// Once a file is named there is no falling back: token.key holds a usable key here and is still
// not read.
TEST_F(TokenKeyTest, MissingNamedFileGivesNoKeyAndNamesTheFile)
{
    write("token.key", "ffffffffffffffff");
    qputenv("PELLAX_TOKEN_KEY_FILE", m_folder.filePath("absent.key").toLocal8Bit());
    const token::TokenKey key = ReadTokenKey(m_folder.path());
    EXPECT_TRUE(key.key.isEmpty());
    EXPECT_TRUE(key.source.contains("absent.key"));
}

// Tries a folder in the place of token.key, then a named pipe. If the pipe were opened for
// reading, this test would hang instead of failing.
TEST_F(TokenKeyTest, KeyPlaceThatIsNoPlainFileGivesNoKeyWithoutWaiting)
{
    ASSERT_TRUE(QDir(m_folder.path()).mkdir("token.key"));
    EXPECT_TRUE(ReadTokenKey(m_folder.path()).key.isEmpty());

    // A pipe without a writer would block whoever opens it for reading.
    const QString pipe = m_folder.filePath("pipe.key");
    // execute() returns the exit code, or a negative number if mkfifo could not be run, so 0 means
    // that the pipe exists.
    ASSERT_EQ(QProcess::execute("mkfifo", {pipe}), 0);
    qputenv("PELLAX_TOKEN_KEY_FILE", pipe.toLocal8Bit());
    const token::TokenKey key = ReadTokenKey(m_folder.path());
    EXPECT_TRUE(key.key.isEmpty());
    EXPECT_TRUE(key.source.contains("pipe.key"));
}

// Both variables exist but are empty, and the search goes on to token.key; an empty file name does
// not count as a named file.
TEST_F(TokenKeyTest, EmptyVariablesCountAsUnset)
{
    write("token.key", "ffffffffffffffff");
    qputenv("PELLAX_TOKEN_KEY", "");
    qputenv("PELLAX_TOKEN_KEY_FILE", "");
    EXPECT_EQ(ReadTokenKey(m_folder.path()).key, "ffffffffffffffff");
}

TEST(TokenKeyHelp, NamesEveryPlace)
{
    const QString help = token::TokenKeyHelpText();
    // The comma matters: PELLAX_TOKEN_KEY is also the start of PELLAX_TOKEN_KEY_FILE, so without
    // it the longer name alone would satisfy this check.
    EXPECT_TRUE(help.contains("PELLAX_TOKEN_KEY,"));
    EXPECT_TRUE(help.contains("PELLAX_TOKEN_KEY_FILE"));
    EXPECT_TRUE(help.contains("token.key"));
}

} // namespace
