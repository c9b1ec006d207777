// A line break inside a user name, password or folder name would reach the FTP server as a
// command of its own ("agent\r\nDELE V.TLX"): such values are refused at start-up.
#include "StartUpRun.h"
#include "TempFolder.h"
#include "token/ConnectionToken.h"

#include <gtest/gtest.h>

namespace {

// Used on both sides: tokenWord encrypts with it and SetUp hands it to start-up through
// PELLAX_TOKEN_KEY. The two must stay the same for the token's fields to be read back.
const QString testKey = QStringLiteral("0123456789abcdef");

// A row gives either a whole word with its message, or the mark "TOKEN" with user and password.
// Token rows leave message empty, because their text holds the encrypted word, which exists only
// once the test runs.
struct BreakCase {
    const char* name;
    QString word;           // the command-line word; "TOKEN" words are built by the test
    QString message;        // what the operator is shown
    QString user, password; // the token's fields, for token rows
};

// GoogleTest finds this by its argument type and prints the row's name instead of its raw bytes.
void PrintTo(const BreakCase& c, std::ostream* out)
{
    *out << c.name;
}

// The fields are joined and encrypted before they become a word, so a line break in them is not
// visible on the command line and can be noticed only after decryption.
QString tokenWord(const QString& user, const QString& password)
{
    return QStringLiteral("-CONNECT=") +
           token::EncryptConnectionText(
               token::BuildConnectionText(QStringLiteral("127.0.0.1"), user, password), testKey);
}

class LineBreakOption : public ::testing::TestWithParam<BreakCase> {
protected:
    void SetUp() override
    {
        m_savedKey = qgetenv("PELLAX_TOKEN_KEY");
        // An unset variable and an empty one both read as an empty array, so this flag is what
        // lets TearDown tell them apart and remove the key again where there was none.
        m_hadKey = qEnvironmentVariableIsSet("PELLAX_TOKEN_KEY");
        qputenv("PELLAX_TOKEN_KEY", testKey.toLatin1());
    }
    void TearDown() override
    {
        m_hadKey ? qputenv("PELLAX_TOKEN_KEY", m_savedKey) : qunsetenv("PELLAX_TOKEN_KEY");
    }

    TestFolder folder;

private:
    QByteArray m_savedKey;
    bool m_hadKey = false;
};

TEST_P(LineBreakOption, IsRefusedAndStartUpEnds)
{
    const BreakCase& c = GetParam();
    const bool token = c.word == QLatin1String("TOKEN");
    const QString word = token ? tokenWord(c.user, c.password) : c.word;
    // Good values for server, folder, user and password come before the tested word, so that word
    // is the one reason for a refusal.
    const auto r = startAgent({QStringLiteral("-FTP=127.0.0.1"), QStringLiteral("-DIR=/in"),
                               QStringLiteral("-USER=agent"), QStringLiteral("-PASS=secret"), word},
                              folder.path());
    // mid(9) drops the nine characters of "-CONNECT=", so the message shows the token as typed,
    // still encrypted.
    const QString expected =
        token ? QStringLiteral("Invalid parameter for -CONNECT (") + word.mid(9) + QStringLiteral(")\n")
              : c.message;
    // The whole list is compared, so a second message would fail the test too.
    EXPECT_EQ(r->messages.texts, QStringList{expected});
    EXPECT_EQ(r->outcome, StartUpOutcome::EndRequested);
    // The hook's text carries the delay behind its name, as in "armTimer1 500", so the name is
    // searched for in the joined text.
    EXPECT_FALSE(r->hooks.join(QLatin1Char(' ')).contains(QStringLiteral("armTimer1")))
        << "nothing is polled";
    // The refused value is kept nowhere the FTP pass could send it from.
    const AgentSettings& s = r->settings();
    for (const QString& kept : {s.ftpUser, s.ftpPassword, s.inputDir})
        EXPECT_FALSE(kept.contains(QLatin1Char('\r')) || kept.contains(QLatin1Char('\n')))
            << kept.toStdString();
}

// The rows cover \r\n, a lone \n and a lone \r. In the messages for -USER and -DIR the break is
// written out as backslash and letter, which keeps the shown value on one line.
INSTANTIATE_TEST_SUITE_P(
    Values, LineBreakOption,
    ::testing::Values(BreakCase{"UserWithCommand",
                                QStringLiteral("-USER=agent\r\nDELE V.TLX"),
                                QStringLiteral("Invalid parameter for -USER (agent\\r\\nDELE V.TLX)\n"),
                                {},
                                {}},
                      BreakCase{"UserWithLineFeed",
                                QStringLiteral("-USER=agent\nDELE V.TLX"),
                                QStringLiteral("Invalid parameter for -USER (agent\\nDELE V.TLX)\n"),
                                {},
                                {}},
                      // The password itself is never shown, not even a refused one.
                      BreakCase{"PasswordWithReturn",
                                QStringLiteral("-PASS=pw\rDELE V.TLX"),
                                QStringLiteral("Invalid parameter for -PASS (********)\n"),
                                {},
                                {}},
                      BreakCase{"FolderWithCommand",
                                QStringLiteral("-DIR=/in\r\nDELE V.TLX"),
                                QStringLiteral("Invalid parameter for -DIR (/in\\r\\nDELE V.TLX)\n"),
                                {},
                                {}},
                      BreakCase{"TokenUser",
                                QStringLiteral("TOKEN"),
                                {},
                                QStringLiteral("agent\r\nDELE V.TLX"),
                                QStringLiteral("secret")},
                      BreakCase{"TokenPassword",
                                QStringLiteral("TOKEN"),
                                {},
                                QStringLiteral("agent"),
                                QStringLiteral("secret\nDELE V.TLX")}),
    [](const auto& info) { return std::string(info.param.name); });

// Uses the same fixture for its key and folder but runs once, without a row, so GetParam must not
// be called here.
TEST_F(LineBreakOption, ValuesOnOneLineStillPass)
{
    const auto r = startAgent({QStringLiteral("-FTP=127.0.0.1"), QStringLiteral("-DIR=/in/with blank"),
                               QStringLiteral("-USER=agent\tx"), QStringLiteral("-PASS=p w"),
                               tokenWord(QStringLiteral("agent"), QStringLiteral("secret"))},
                              folder.path());
    EXPECT_TRUE(r->messages.texts.isEmpty()) << r->messages.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(r->outcome, StartUpOutcome::Run);
    // Blanks and a tab were accepted in the words above. The token's fields win over -USER and
    // -PASS: "agent" remains, not "agent\tx", and "secret", not "p w".
    EXPECT_EQ(r->settings().ftpUser, QStringLiteral("agent"));
    EXPECT_EQ(r->settings().ftpPassword, QStringLiteral("secret"));
}

} // namespace
