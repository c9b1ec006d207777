// The encoder window driven with keystrokes and clicks, offscreen.
#include "EncoderWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QStyle>
#include <QTest>

namespace {

// Types a text that may hold letters beyond ASCII, which QTest::keyClicks cannot map to keys.
void typeText(QWidget* widget, const QString& text)
{
    // Sends one event per UTF-16 unit, which is enough for letters such as the a-umlaut used
    // below. A character outside the basic plane would arrive as two events.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

TEST_F(EncoderWindowTest, StartsEmptyAndMasked)
{
    EXPECT_EQ(parameter(), QString());
    for (const char* name : {"IP", "Login", "passwd"}) {
        EXPECT_EQ(edit(name)->text(), QString()) << name;
        EXPECT_EQ(edit(name)->echoMode(), QLineEdit::Password) << name;
    }
    EXPECT_FALSE(control<QCheckBox>("showChars")->isChecked());
}

TEST_F(EncoderWindowTest, OneCharacterInHostGivesAFortyFourCharacterToken)
{
    QTest::keyClicks(edit("IP"), "x");
    ASSERT_TRUE(parameter().startsWith("-CONNECT="));
    // The size is that of the token alone, after the nine-character prefix.
    EXPECT_EQ(parameter().mid(9).size(), 44);
    EXPECT_EQ(openedParameter(), "h=x\t");
}

TEST_F(EncoderWindowTest, EveryKeystrokeRebuildsTheOption)
{
    QTest::keyClicks(edit("IP"), "127.0.0.1");
    QTest::keyClicks(edit("Login"), " anna ");
    typeText(edit("passwd"), QString::fromUtf8("  p\xc3\xa4ss word "));
    // Blanks around each text are dropped while the one inside the password stays. Host and user
    // each end with a tab, and the password, which comes last, has none.
    EXPECT_EQ(openedParameter(), QString::fromUtf8("h=127.0.0.1\tu=anna\tp=p\xc3\xa4ss word"));
    // Parsing the opened text must give the three trimmed values back, so the builder and the
    // parser have to agree on the field marks and tabs.
    const token::ConnectionFields fields = token::ParseConnectionText(openedParameter());
    EXPECT_EQ(fields.host, QString("127.0.0.1"));
    EXPECT_EQ(fields.user, QString("anna"));
    EXPECT_EQ(fields.password, QString::fromUtf8("p\xc3\xa4ss word"));
}

TEST_F(EncoderWindowTest, DeletingTheLastCharacterEmptiesTheParameter)
{
    QTest::keyClicks(edit("passwd"), "ab");
    QTest::keyClick(edit("passwd"), Qt::Key_Backspace);
    EXPECT_EQ(openedParameter(), "p=a");
    QTest::keyClick(edit("passwd"), Qt::Key_Backspace);
    // With all three boxes empty the parameter is empty too, not an option that wraps an empty
    // text.
    EXPECT_EQ(parameter(), QString());
}

TEST_F(EncoderWindowTest, RetypingGivesAnotherTokenThatOpensTheSame)
{
    QTest::keyClicks(edit("Login"), "bob");
    const QString before = parameter();
    // Typing and deleting one letter brings the box back to "bob" but rebuilds the option twice.
    QTest::keyClicks(edit("Login"), "x");
    QTest::keyClick(edit("Login"), Qt::Key_Backspace);
    const QString after = parameter();
    // Equal input must not give an equal token, so a test cannot compare tokens directly and has
    // to open them first.
    EXPECT_NE(before, after);
    EXPECT_EQ(token::DecryptConnectionToken(before.mid(9), goodKey.key), "u=bob\t");
    EXPECT_EQ(token::DecryptConnectionToken(after.mid(9), goodKey.key), "u=bob\t");
}

TEST_F(EncoderWindowTest, BlankBoxStillGivesItsField)
{
    QTest::keyClicks(edit("IP"), "   ");
    // Whether a field is written depends on the text as typed, before trimming. Three blanks
    // therefore give an empty host field, where an untouched box gives none.
    EXPECT_EQ(openedParameter(), "h=\t");
}

TEST_F(EncoderWindowTest, ShowCharactersChangesOnlyTheDisplay)
{
    QTest::keyClicks(edit("IP"), "host");
    QTest::keyClicks(edit("Login"), "user");
    QTest::keyClicks(edit("passwd"), "pw");
    const QString option = parameter();
    auto* showChars = control<QCheckBox>("showChars");
    // The first click reveals the texts and the second masks them again.
    for (const QLineEdit::EchoMode expected : {QLineEdit::Normal, QLineEdit::Password}) {
        // Aims at the indicator on the left, since a check box does not react to clicks on the
        // empty space beyond its caption.
        QTest::mouseClick(showChars, Qt::LeftButton, {}, QPoint(6, showChars->height() / 2));
        for (const char* name : {"IP", "Login", "passwd"})
            EXPECT_EQ(edit(name)->echoMode(), expected) << name;
        EXPECT_EQ(edit("IP")->text(), "host");
        EXPECT_EQ(edit("Login")->text(), "user");
        EXPECT_EQ(edit("passwd")->text(), "pw");
        // Also proves that the click did not rebuild the option, because a rebuild would have
        // given a different token.
        EXPECT_EQ(parameter(), option);
    }
}

TEST_F(EncoderWindowTest, MaskShowsOneStarPerCharacter)
{
    QLineEdit* host = edit("IP");
    // The mask character comes from the style, which is asked for this very widget so that a style
    // sheet rule for it counts.
    EXPECT_EQ(host->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, host), int('*'));
}

TEST_F(EncoderWindowTest, CopyButtonCopiesTheWholeOptionWhateverIsSelected)
{
    QTest::keyClicks(edit("IP"), "ftp.example");
    edit("xParam")->setSelection(3, 5);
    ASSERT_EQ(edit("xParam")->selectedText().size(), 5);
    // A known text, so that the check after the click cannot pass on something left over from
    // earlier.
    QGuiApplication::clipboard()->setText("before");
    QTest::mouseClick(control<QToolButton>("clipboarrd"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), parameter());
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("-CONNECT="));
}

TEST_F(EncoderWindowTest, CopyButtonWithEmptyParameterLeavesEmptyText)
{
    QGuiApplication::clipboard()->setText("before");
    QTest::mouseClick(control<QToolButton>("clipboarrd"), Qt::LeftButton);
    // An empty parameter still overwrites the clipboard. Only a key problem leaves the old
    // contents in place, as the tests further down show.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
}

struct KeyProblemCase {
    const char* name;
    QString key;
    const char* mustSay;
};

void PrintTo(const KeyProblemCase& c, std::ostream* out)
{
    *out << c.name;
}

class EncoderWithoutUsableKeyTest : public EncoderWindowTest,
                                    public ::testing::WithParamInterface<KeyProblemCase> {
protected:
    // Replaces the fixture's SetUp, so the only window opened is the one with the unusable key.
    void SetUp() override { open({GetParam().key, QStringLiteral("the file /opt/varnel/token.key")}); }
};

TEST_P(EncoderWithoutUsableKeyTest, ParameterSaysWhereTheKeyIsReadAndNothingIsCopied)
{
    // With no usable key the parameter box carries an explanation in place of an option.
    const QString sentence = parameter();
    EXPECT_TRUE(sentence.contains(GetParam().mustSay)) << sentence.toStdString();
    EXPECT_TRUE(sentence.contains("/opt/varnel/token.key"));
    EXPECT_TRUE(sentence.contains("PELLAX_TOKEN_KEY"));
    // Every string contains the empty string, so the check that the key is not disclosed makes
    // sense only for a key that has characters.
    if (!GetParam().key.isEmpty()) {
        EXPECT_FALSE(sentence.contains(GetParam().key));
    }

    QTest::keyClicks(edit("IP"), "host");
    // Typing must not replace the explanation or try to encrypt.
    EXPECT_EQ(parameter(), sentence);
    EXPECT_FALSE(parameter().contains("-CONNECT="));

    QGuiApplication::clipboard()->setText("before");
    QTest::mouseClick(control<QToolButton>("clipboarrd"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    // The explanation in the window is enough, so no message box comes up as well.
    EXPECT_TRUE(m_notice.texts.isEmpty());
}

TEST_P(EncoderWithoutUsableKeyTest, TheWholeSentenceIsShownWrapped)
{
    const auto* sentence = control<QLabel>("keyProblem");
    // isVisibleTo answers as if the window were shown, so this test needs no show().
    EXPECT_TRUE(sentence->isVisibleTo(sentence->window()));
    // The hidden box still holds the sentence, which is why parameter() can be compared with the
    // label on the next line.
    EXPECT_FALSE(edit("xParam")->isVisibleTo(sentence->window()));
    EXPECT_EQ(sentence->text(), parameter());
    EXPECT_TRUE(sentence->wordWrap());
    // Wrapped at its width, every line of it fits its height.
    EXPECT_LE(sentence->heightForWidth(sentence->width()), sentence->height())
        << sentence->heightForWidth(sentence->width()) << " > " << sentence->height();
}

// "0123456789abcde" has 15 characters, one short of the required 16. The last argument turns each
// case's name into the test's name.
INSTANTIATE_TEST_SUITE_P(Keys, EncoderWithoutUsableKeyTest,
                         ::testing::Values(KeyProblemCase{"Missing", "", "No token key"},
                                           KeyProblemCase{"WrongLength", "0123456789abcde",
                                                          "Keylength incorrect, must be 16"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EncoderWindowTest, EncryptionFailureShowsErrorAndEmptiesTheParameter)
{
    // The random generator fails for the second keystroke only.
    auto calls = std::make_shared<int>(0);
    // The counter is shared because the function is handed on to the window and may be copied.
    // Call 1 fills the buffer with 1, call 2 fails and call 3 fills it with 3. The expectations
    // hold only if each keystroke asks for random bytes exactly once.
    open(goodKey, [calls](unsigned char* buffer, int count) {
        if (++*calls == 2)
            return false;
        std::fill(buffer, buffer + count, static_cast<unsigned char>(*calls));
        return true;
    });
    QTest::keyClicks(edit("Login"), "a");
    ASSERT_TRUE(parameter().startsWith("-CONNECT="));
    QTest::keyClicks(edit("Login"), "b");
    EXPECT_EQ(m_notice.texts, QStringList{"*ERROR*"});
    // The option for "a" must not stay behind, since it would no longer match the "ab" in the box.
    EXPECT_EQ(parameter(), QString());
    EXPECT_EQ(edit("Login")->text(), "ab");
    QTest::keyClicks(edit("Login"), "c");
    EXPECT_EQ(m_notice.texts.size(), 1);
    // One failure is not final: the next keystroke builds from the whole text, including the
    // letter whose build failed.
    EXPECT_EQ(openedParameter(), "u=abc\t");
}

TEST_F(EncoderWindowTest, TabIntoParameterDoesNotSelectIt)
{
    QTest::keyClicks(edit("passwd"), "pw");
    m_form->show();
    m_form->activateWindow();
    // Focus is given only in an active window, so the Tab key would have no effect on hasFocus
    // before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
    edit("passwd")->setFocus(Qt::OtherFocusReason);
    // A line edit normally selects all its text when the Tab key brings the focus, and this one
    // must not.
    QTest::keyClick(edit("passwd"), Qt::Key_Tab);
    ASSERT_TRUE(edit("xParam")->hasFocus());
    EXPECT_FALSE(edit("xParam")->hasSelectedText());
}

TEST_F(EncoderWindowTest, OkClosesTheWindow)
{
    m_form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_form.get()));
    QTest::mouseClick(control<QPushButton>("BtnOK"), Qt::LeftButton);
    EXPECT_FALSE(m_form->isVisible());
}

} // namespace

namespace {

// Under the program's style sheet a checked "Show characters" shows a tick: light pixels on
// the filled blue indicator, not a plain filled square.
TEST_F(EncoderWindowTest, CheckedShowCharactersShowsATick)
{
    auto* showChars = control<QCheckBox>("showChars");
    showChars->setChecked(true);
    const QImage picture = showChars->grab().toImage();
    // The indicator sits at the left, 13 pixels square and vertically centred.
    const int top = (picture.height() - 13) / 2;
    // The loops cover the inner 9 by 9 pixels of the 13-pixel indicator, leaving out a 2-pixel
    // border. Pixels that are neither clearly blue nor clearly light, such as smoothed edges of
    // the tick, count for neither side.
    int blue = 0;
    int light = 0;
    for (int y = top + 2; y < top + 11; ++y) {
        for (int x = 2; x < 11; ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.blue() > 150 && c.red() < 80)
                ++blue;
            else if (c.red() > 200 && c.green() > 200 && c.blue() > 200)
                ++light;
        }
    }
    EXPECT_GT(blue, 10) << "the checked indicator is not filled";
    // A plain filled square would pass the blue check but have almost no light pixels among the
    // 81.
    EXPECT_GT(light, 10) << "the checked indicator has no tick";
}

} // namespace
