/*
 * Checks that a message leads to the right picture and the right answer, both as a modal box and
 * as a line of text written to a device. The box tests run a real box, whose show() blocks until a
 * button is pressed. A presser is therefore armed first: its timer fires inside the box's own
 * event loop, copies what the box shows and clicks, which lets show() return. The headless sink
 * needs no such help, since it writes its line and answers at once.
 */
#include "HeadlessMessageSink.h"
#include "MessageBoxSink.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QFontMetrics>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(MessageBoxSink, FlagsChooseButtonsAndIcon)
{
    // The last row gives an icon flag without a button flag and still expects an Ok button.
    const struct {
        unsigned flags;
        QMessageBox::StandardButtons buttons;
        QMessageBox::Icon icon;
    } cases[] = {
        {MessageFlags::Ok, QMessageBox::Ok, QMessageBox::NoIcon},
        {MessageFlags::Ok | MessageFlags::IconError, QMessageBox::Ok, QMessageBox::Critical},
        {MessageFlags::YesNo | MessageFlags::IconQuestion, QMessageBox::Yes | QMessageBox::No,
         QMessageBox::Question},
        {MessageFlags::IconInformation, QMessageBox::Ok, QMessageBox::Information},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(MessageBoxSink::buttonsFor(c.flags), c.buttons);
        EXPECT_EQ(MessageBoxSink::iconFor(c.flags), c.icon);
    }
    EXPECT_EQ(MessageBoxSink::answerFor(QMessageBox::Yes), MessageAnswer::Yes);
    EXPECT_EQ(MessageBoxSink::answerFor(QMessageBox::No), MessageAnswer::No);
    EXPECT_EQ(MessageBoxSink::answerFor(QMessageBox::Ok), MessageAnswer::Ok);
}

// Presses the named button of the message box once it is up, and notes what it showed.
struct BoxPresser {
    // Must be a button the box really has: QMessageBox::button() gives null for one it lacks, and
    // click() would then fail.
    QMessageBox::StandardButton press;
    QString title, text;
    int width = 0;
    // Call this before show(), which does not return until the box is closed. The timer's lambda
    // holds this pointer, so the presser must stay alive and in place until the click.
    void arm()
    {
        QTimer::singleShot(0, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                arm(); // not up yet
                return;
            }
            // Title, text and width are copied before the click, because the box may be gone once
            // show() returns.
            title = box->windowTitle();
            text = box->text();
            width = box->width();
            box->button(press)->click();
        });
    }
};

TEST(MessageBoxSink, ShowsTheBoxAndAnswersWithTheButtonPressed)
{
    MessageBoxSink sink;
    for (const auto button : {QMessageBox::Yes, QMessageBox::No}) {
        BoxPresser presser{button, {}, {}};
        presser.arm();
        const int answer = sink.show(QStringLiteral("Do you really want to quit?"),
                                     MessageFlags::YesNo | MessageFlags::IconQuestion);
        EXPECT_EQ(answer, button == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No);
        EXPECT_EQ(presser.title, QStringLiteral("  Pellax - Version 6.6"));
        EXPECT_EQ(presser.text, QStringLiteral("Do you really want to quit?"));
    }
}

// The title bar shows the caption whole only when the box is wider than the caption with
// the window manager's buttons beside it; the quit question alone is narrower than that.
TEST(MessageBoxSink, BoxIsWideEnoughForItsCaption)
{
    MessageBoxSink sink;
    BoxPresser presser{QMessageBox::No, {}, {}};
    presser.arm();
    sink.show(QStringLiteral("Do you really want to quit?"),
              MessageFlags::YesNo | MessageFlags::IconQuestion);
    // Measured in bold because a window manager may draw the caption that way, which takes more
    // room than the plain font. The extra 100 pixels are for the buttons beside it.
    QFont bold = QApplication::font();
    bold.setBold(true);
    EXPECT_GE(presser.width, QFontMetrics(bold).horizontalAdvance(presser.title) + 100) << presser.width;
}

// The failure box of the associated program carries the application title, as the spool
// agent's other boxes carry "  Pellax - Version 6.6".
TEST(MessageBoxSink, ApplicationTitleCaption)
{
    MessageBoxSink sink;
    BoxPresser presser{QMessageBox::Ok, {}, {}};
    presser.arm();
    EXPECT_EQ(sink.showWithApplicationTitle(QStringLiteral("/in/a.txt\nno opener"), MessageFlags::Ok),
              MessageAnswer::Ok);
    EXPECT_EQ(presser.title, QCoreApplication::applicationName());
    EXPECT_NE(presser.title, QStringLiteral("  Pellax - Version 6.6"));
}

TEST(HeadlessMessageSink, WritesOneLineAndAnswersAtOnce)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    HeadlessMessageSink sink(&out);
    EXPECT_EQ(sink.show(QStringLiteral("Invalid keyword '-FOO'"), MessageFlags::Ok), MessageAnswer::Ok);
    // Nobody can be asked here, so a yes/no question is answered Yes, while the plain messages
    // answer Ok.
    EXPECT_EQ(sink.show(QStringLiteral("Do you really want to quit?"),
                        MessageFlags::YesNo | MessageFlags::IconQuestion),
              MessageAnswer::Yes);
    EXPECT_EQ(sink.show(QStringLiteral("Invalid parameter for -RESTART (x)\n"), MessageFlags::Ok),
              MessageAnswer::Ok);
    // The prefix lacks the two leading spaces of the box caption. The third message ends in a
    // newline of its own, yet its line is still closed by a single one.
    EXPECT_EQ(out.data(), QByteArray("Pellax - Version 6.6: Invalid keyword '-FOO'\n"
                                     "Pellax - Version 6.6: Do you really want to quit?\n"
                                     "Pellax - Version 6.6: Invalid parameter for -RESTART (x)\n"));
}

} // namespace
