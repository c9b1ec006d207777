// Where the encoder's controls stand, what they say, and how they follow the right edge.
#include "EncoderWindow.h"

#include "ui/GradientPanel.h"
#include "ui/LabeledEdit.h"

#include <QScreen>
#include <QTest>

namespace {

// Fixed ignores the window width, Stretches keeps the left edge and grows, and FollowsRight keeps
// its size and its distance from the right edge.
enum class Edge { Fixed, Stretches, FollowsRight };

struct Place {
    const char* name;
    // Geometry in a client area 788 pixels wide, the base from which placeAt works out other
    // widths.
    QRect at788;
    Edge edge;
};

const Place places[] = {
    {"AdvPanel1", {0, 0, 788, 89}, Edge::Stretches},   {"Info", {0, 0, 788, 89}, Edge::Stretches},
    {"IP", {101, 128, 297, 25}, Edge::Fixed},          {"showChars", {485, 132, 136, 17}, Edge::Fixed},
    {"Login", {101, 163, 297, 25}, Edge::Fixed},       {"passwd", {101, 198, 297, 25}, Edge::Fixed},
    {"xParam", {101, 249, 636, 29}, Edge::Stretches},  {"clipboarrd", {747, 249, 23, 23}, Edge::FollowsRight},
    {"BtnOK", {713, 289, 75, 25}, Edge::FollowsRight}, {"Button2", {633, 280, 75, 25}, Edge::Fixed},
};

// Where a control stands when the client area is clientWidth wide instead of 788.
QRect placeAt(const Place& place, int clientWidth)
{
    // Negative when the window is narrower than 788. At 900 the growth is 112, so xParam widens
    // from 636 to 748 and clipboarrd moves from x 747 to 859. At 640 it is -148, and BtnOK moves
    // from x 713 to 565.
    const int growth = clientWidth - 788;
    switch (place.edge) {
    case Edge::Stretches:
        return place.at788.adjusted(0, 0, growth, 0);
    case Edge::FollowsRight:
        return place.at788.translated(growth, 0);
    case Edge::Fixed:
        break;
    }
    return place.at788;
}

TEST_F(EncoderWindowTest, ControlsStandWhereTheTableSaysAtFullWidth)
{
    // Checked before the window is shown, because showing it changes the width and the table holds
    // only for 788.
    EXPECT_EQ(m_form->size(), QSize(788, 329));
    for (const Place& place : places)
        EXPECT_EQ(control<QWidget>(place.name)->geometry(), place.at788) << place.name;
}

TEST_F(EncoderWindowTest, ShownWindowIs780WideOutsideAndRightEdgeControlsFollow)
{
    m_form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_form.get()));
    // The 780 counts the window frame, so the client area is at most that wide and the table
    // positions no longer apply as they stand.
    EXPECT_EQ(m_form->frameGeometry().width(), 780);
    EXPECT_EQ(m_form->height(), 329);
    const QPoint offCentre =
        m_form->frameGeometry().center() - m_form->screen()->availableGeometry().center();
    // Integer centres round, so a small offset is allowed instead of an exact match.
    EXPECT_LE(offCentre.manhattanLength(), 2);
    // The first width is the one the shown window already has. 900 then tests growth and 640
    // shrinking, with the height left as it is.
    for (const int clientWidth : {m_form->width(), 900, 640}) {
        m_form->resize(clientWidth, m_form->height());
        for (const Place& place : places)
            EXPECT_EQ(control<QWidget>(place.name)->geometry(), placeAt(place, clientWidth))
                << place.name << " at " << clientWidth;
    }
}

TEST_F(EncoderWindowTest, CaptionTextsAndKinds)
{
    EXPECT_EQ(m_form->windowTitle(), "www.norrad.example - Encrypt FTP password");
    EXPECT_EQ(m_form->windowType(), Qt::Window);
    EXPECT_EQ(control<QCheckBox>("showChars")->text(), "Show characters");
    // The box can still be clicked, but the Tab key passes it by.
    EXPECT_FALSE(control<QCheckBox>("showChars")->focusPolicy() & Qt::TabFocus);
    EXPECT_EQ(control<QPushButton>("BtnOK")->text(), "OK");
    EXPECT_TRUE(control<QPushButton>("BtnOK")->isDefault());
    EXPECT_EQ(control<QPushButton>("Button2")->text(), "Cancel");
    // Asks for the button's own hidden flag. isVisible would be false here for any control, since
    // the window is not shown in this test.
    EXPECT_TRUE(control<QPushButton>("Button2")->isHidden());
    EXPECT_TRUE(edit("xParam")->isReadOnly());
    EXPECT_EQ(edit("xParam")->font().pixelSize(), 10);
    EXPECT_EQ(m_form->findChild<QLineEdit*>("xdec"), nullptr);

    auto* copy = control<QToolButton>("clipboarrd");
    EXPECT_EQ(copy->toolTip(), "Copy to clipboard.");
    EXPECT_TRUE(copy->text().isEmpty());
    // The icon is one pixel larger each way than the 23 by 23 button that carries it.
    EXPECT_EQ(copy->iconSize(), QSize(24, 24));
    const QImage picture = copy->icon().pixmap(24, 24).toImage();
    ASSERT_EQ(picture.size(), QSize(24, 24));
    // A transparent corner proves that the picture has no filled background, so the opaque pixels
    // tested next belong to the drawn sheets.
    EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0);
    EXPECT_GT(picture.pixelColor(5, 5).alpha(), 0);   // the back sheet
    EXPECT_GT(picture.pixelColor(20, 20).alpha(), 0); // the front sheet

    auto* panel = control<varnel::GradientPanel>("AdvPanel1");
    EXPECT_EQ(panel->from(), QColor(128, 255, 128));
    EXPECT_EQ(panel->to(), QColor(0, 255, 128));
}

TEST_F(EncoderWindowTest, BannerIsRichTextWithTheAgentNameInBold)
{
    auto* info = control<QLabel>("Info");
    EXPECT_EQ(info->textFormat(), Qt::RichText);
    EXPECT_FALSE(info->wordWrap());
    EXPECT_TRUE(info->alignment() & Qt::AlignHCenter);
    const QString text = info->text();
    for (const char* line : {"Enter the connection parameters for FTP connection.",
                             "(host, user name and password, all optional)",
                             "This program generates the encrypted parameter for <b>Pellax</b> version 5."})
        EXPECT_TRUE(text.contains(line)) << line;
}

TEST_F(EncoderWindowTest, PanelKeepsItsShadingUnderTheLook)
{
    auto* panel = control<varnel::GradientPanel>("AdvPanel1");
    const QImage drawn = panel->grab().toImage();
    // Sampled two pixels inside each edge, in the middle column. Between the panel's two colours
    // red falls from 128 to 0 while green stays 255, so red shows the direction of the shading and
    // green shows that nothing else tints it.
    const QColor top = drawn.pixelColor(drawn.width() / 2, 2);
    const QColor bottom = drawn.pixelColor(drawn.width() / 2, drawn.height() - 3);
    EXPECT_GT(top.red(), 100);
    EXPECT_LT(bottom.red(), 30);
    EXPECT_EQ(top.green(), 255);
    EXPECT_EQ(bottom.green(), 255);
}

struct LabelCase {
    const char* box;
    const char* text;
};

TEST_F(EncoderWindowTest, EachLabelSitsLeftOfItsBoxCentredOnIt)
{
    // isVisible is true only once the window itself is shown, so the label checks below depend on
    // this.
    m_form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_form.get()));
    const LabelCase labels[] = {
        {"IP", "Host:"}, {"Login", "Username:"}, {"passwd", "Password:"}, {"xParam", "Pellax parameter:"}};
    for (const LabelCase& c : labels) {
        auto* box = control<varnel::LabeledEdit>(c.box);
        // Stops the test here, because the next line would otherwise dereference a null pointer.
        ASSERT_NE(box, nullptr);
        const QLabel* label = box->label();
        EXPECT_EQ(label->text(), c.text);
        EXPECT_TRUE(label->isVisible()) << c.box;
        EXPECT_GE(label->x(), 0) << c.box;
        // QRect::right is the last column inside the label, so a strict comparison means that
        // label and box do not overlap.
        EXPECT_LT(label->geometry().right(), box->x()) << c.box;
        // One pixel of slack covers the rounding of centres when one height is odd and the other
        // even.
        EXPECT_LE(std::abs(label->geometry().center().y() - box->geometry().center().y()), 1) << c.box;
        // A narrower label would cut its text off.
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << c.box;
    }
}

} // namespace
