// "-CONNECT=" with tokens made by the token code under a test key.
#include "StartUpRun.h"
#include "TempFolder.h"
#include "token/ConnectionToken.h"
#include "token/TokenKey.h"

#include <QDir>

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Sixteen characters; the same text cut to fifteen is refused in AKeyOfTheWrongLengthFails.
const QString testKey = QStringLiteral("0123456789abcdef");

// Puts the test key into the environment before each test and restores the caller's variables
// afterwards. A test makes a token with connect(), changes the key's source if it wants to, and
// then runs the agent with start().
class TokenOption : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedKey = qgetenv("PELLAX_TOKEN_KEY");
        m_savedKeyFile = qgetenv("PELLAX_TOKEN_KEY_FILE");
        // qgetenv gives an empty value both for an unset variable and for an empty one, so these
        // flags decide whether TearDown sets the variable again or removes it.
        m_hadKey = qEnvironmentVariableIsSet("PELLAX_TOKEN_KEY");
        m_hadKeyFile = qEnvironmentVariableIsSet("PELLAX_TOKEN_KEY_FILE");
        qputenv("PELLAX_TOKEN_KEY", testKey.toLatin1());
        // A key file named in the caller's environment must not influence the tests.
        qunsetenv("PELLAX_TOKEN_KEY_FILE");
    }
    void TearDown() override
    {
        m_hadKey ? qputenv("PELLAX_TOKEN_KEY", m_savedKey) : qunsetenv("PELLAX_TOKEN_KEY");
        m_hadKeyFile ? qputenv("PELLAX_TOKEN_KEY_FILE", m_savedKeyFile) : qunsetenv("PELLAX_TOKEN_KEY_FILE");
    }
    // Encrypts with testKey directly and not with the key in the environment, so a token can be
    // made whatever the variables hold at that moment.
    static QString connect(const QString& host, const QString& user, const QString& password)
    {
        return QStringLiteral("-CONNECT=") +
               token::EncryptConnectionText(token::BuildConnectionText(host, user, password), testKey);
    }
    // The test folder serves as input folder and as program folder, so a token.key written into it
    // is found as one beside the program.
    std::unique_ptr<StartUpRun> start(const QStringList& words)
    {
        return startAgent(QStringList{QStringLiteral("-DIR=") + folder.path()} + words, folder.path());
    }

    TestFolder folder;

private:
    QByteArray m_savedKey, m_savedKeyFile;
    bool m_hadKey = false, m_hadKeyFile = false;
};

// A token and the single options write the same settings, so whichever comes last decides. Both
// orders are run, and neither counts as an error.
TEST_F(TokenOption, LaterWordsWin)
{
    const QString token = connect(QStringLiteral("127.0.0.1"), QStringLiteral("b"), QStringLiteral("pw"));
    const auto userFirst = start({QStringLiteral("-USER=a"), token});
    EXPECT_EQ(userFirst->settings().ftpUser, QStringLiteral("b"));
    EXPECT_EQ(userFirst->settings().ftpPassword, QStringLiteral("pw"));
    const auto tokenFirst = start({token, QStringLiteral("-USER=a"), QStringLiteral("-PASS=other")});
    EXPECT_EQ(tokenFirst->settings().ftpUser, QStringLiteral("a"));
    EXPECT_EQ(tokenFirst->settings().ftpPassword, QStringLiteral("other"));
    EXPECT_EQ(tokenFirst->outcome, StartUpOutcome::Run);
    EXPECT_TRUE(tokenFirst->messages.texts.isEmpty());
}

// The settings get the real host and port while the window gets a masked label: a host written as
// numbers adds the starred address, a name gives "*FTP*" alone. "localhost:2121" is resolved and
// split into host and port 2121; without a port it is 21.
TEST_F(TokenOption, TheServerIsNeverShown)
{
    const struct {
        const char* host;
        const char* shown;
        const char* ftpHost;
        int port;
    } cases[] = {
        {"127.0.0.1", "*FTP* (*.*.*.*)", "127.0.0.1", 21},
        {"localhost", "*FTP*", "127.0.0.1", 21},
        {"localhost:2121", "*FTP*", "127.0.0.1", 2121},
        {"127.0.0.1:2121", "*FTP* (*.*.*.*)", "127.0.0.1", 2121},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        const auto r = start({connect(QString::fromUtf8(c.host), QStringLiteral("u"), QString())});
        EXPECT_EQ(r->outcome, StartUpOutcome::Run);
        EXPECT_EQ(r->view.host, QString::fromUtf8(c.shown));
        EXPECT_EQ(r->settings().ftpHost, QString::fromUtf8(c.ftpHost));
        EXPECT_EQ(r->settings().ftpPort, c.port);
        EXPECT_EQ(r->settings().hostLabel, QStringLiteral("*FTP*"));
        // Looks through all the recorded status texts, since the address could slip out in any of
        // them and not just in the host field.
        EXPECT_FALSE(r->view.statusHistory.join(QLatin1Char(' ')).contains(QStringLiteral("127.0.0.1")));
    }
}

// A bad token does not stop the walk: the message is shown, the words after it still take effect,
// and only then does start-up ask for the end, without arming the poll timer.
TEST_F(TokenOption, ABadTokenEndsTheAgentAfterStartUp)
{
    const auto r =
        start({QStringLiteral("-USER=a"), QStringLiteral("-CONNECT=abc"), QStringLiteral("-PASS=p")});
    EXPECT_EQ(r->messages.texts, QStringList{QStringLiteral("Invalid parameter for -CONNECT (abc)\n")});
    EXPECT_EQ(r->messages.flagList.first(), MessageFlags::Ok);
    EXPECT_EQ(r->outcome, StartUpOutcome::EndRequested);
    EXPECT_EQ(r->settings().ftpUser, QStringLiteral("a"));
    EXPECT_EQ(r->settings().ftpPassword, QStringLiteral("p")); // the walk went on
    // The recorded entry carries its milliseconds, as in "armTimer1 500", so the bare name has to
    // be searched for in the joined text.
    EXPECT_FALSE(r->hooks.join(QLatin1Char(' ')).contains(QStringLiteral("armTimer1")));
}

TEST_F(TokenOption, AnEmptyTokenSetsNothing)
{
    // An empty token holds no connection text, so it needs no key to be read.
    const struct {
        // The last row also covers the option in lower case and a pair of quotes as an empty
        // value.
        const char* word;
        bool key;
    } cases[] = {
        {"-CONNECT=", true},
        {"-CONNECT=", false},
        {"-connect=\"\"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.word) + (c.key ? " with a key" : " without a key"));
        // The key is not put back within the loop, so rows that need it must stand before those
        // without it.
        if (!c.key)
            qunsetenv("PELLAX_TOKEN_KEY");
        const auto r = start({QString::fromLatin1(c.word), QStringLiteral("-USER=a")});
        EXPECT_EQ(r->outcome, StartUpOutcome::Run);
        EXPECT_TRUE(r->messages.texts.isEmpty()) << r->messages.texts.join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(r->context.lifetime.endRequested());
        EXPECT_TRUE(r->settings().ftpHost.isEmpty());
        EXPECT_EQ(r->settings().ftpUser, QStringLiteral("a"));
    }
}

TEST_F(TokenOption, WithoutAKeyEveryTokenFails)
{
    const QString token = connect(QStringLiteral("127.0.0.1"), QStringLiteral("u"), QStringLiteral("p"));
    qunsetenv("PELLAX_TOKEN_KEY");
    const auto r = start({token});
    // "-CONNECT=" has nine characters, so mid(9) leaves the bare token that the message repeats.
    EXPECT_EQ(r->messages.texts, QStringList{QStringLiteral("Invalid parameter for -CONNECT (") +
                                             token.mid(9) + QStringLiteral(")\n")});
    EXPECT_TRUE(r->settings().ftpHost.isEmpty());
    EXPECT_EQ(r->outcome, StartUpOutcome::EndRequested);
}

// Without a usable key the operator is told where the key was looked for, as the encoder
// tells it, beside the option's own message.
TEST_F(TokenOption, WithoutAUsableKeyTheNoteSaysWhereItWasLookedFor)
{
    // Runs twice: first with no key at all, where the note names the token.key path beside the
    // program and ends with the help text, then with a key file that is too short, where it names
    // that file.
    const QString token = connect(QStringLiteral("127.0.0.1"), QStringLiteral("u"), QStringLiteral("p"));
    qunsetenv("PELLAX_TOKEN_KEY");
    const auto missing = start({token});
    // Asserted and not just expected, because the next lines read notes[0].
    ASSERT_EQ(missing->messages.notes.size(), 1);
    EXPECT_TRUE(
        missing->messages.notes[0].startsWith(QStringLiteral("No token key in the file ") +
                                              QDir(folder.path()).filePath(QStringLiteral("token.key"))))
        << qPrintable(missing->messages.notes[0]);
    EXPECT_TRUE(missing->messages.notes[0].endsWith(token::TokenKeyHelpText()));

    const QString keyFile = folder.write(QStringLiteral("short.key"), "too short\n");
    qputenv("PELLAX_TOKEN_KEY_FILE", QFile::encodeName(keyFile));
    const auto refused = start({token});
    ASSERT_EQ(refused->messages.notes.size(), 1);
    EXPECT_TRUE(refused->messages.notes[0].startsWith(QStringLiteral("The token key in ")))
        << qPrintable(refused->messages.notes[0]);
    EXPECT_TRUE(refused->messages.notes[0].contains(keyFile)) << qPrintable(refused->messages.notes[0]);
    EXPECT_EQ(refused->outcome, StartUpOutcome::EndRequested);
}

TEST_F(TokenOption, AKeyBesideTheProgram)
{
    const QString token = connect(QStringLiteral("127.0.0.1"), QStringLiteral("u"), QStringLiteral("p"));
    qunsetenv("PELLAX_TOKEN_KEY");
    // The file holds the sixteen key characters and a newline; the token must still decrypt, so
    // the line end may not count as part of the key.
    folder.write(QStringLiteral("token.key"), testKey.toLatin1() + "\n");
    const auto r = start({token});
    EXPECT_TRUE(r->messages.texts.isEmpty());
    EXPECT_EQ(r->settings().ftpUser, QStringLiteral("u"));
}

// The token is made with the full key, so the fifteen characters in the environment are the only
// cause of failure. One message is shown and no user is set.
TEST_F(TokenOption, AKeyOfTheWrongLengthFails)
{
    const QString token = connect(QStringLiteral("127.0.0.1"), QStringLiteral("u"), QStringLiteral("p"));
    qputenv("PELLAX_TOKEN_KEY", "0123456789abcde");
    const auto r = start({token});
    EXPECT_EQ(r->messages.texts.size(), 1);
    EXPECT_TRUE(r->settings().ftpUser.isEmpty());
}

} // namespace
