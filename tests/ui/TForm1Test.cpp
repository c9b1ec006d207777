// The status window as it stands when created, and what the core's calls change in it.
#include "TForm1.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

// Finds a control by object name and by type, so a wrong T gives null just as a wrong name does.
// The check here is not fatal: the test goes on with the null pointer, and a caller that uses it
// directly will crash after the message is logged.
template <typename T> T* child(const TForm1& form, const char* name)
{
    T* widget = form.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// A line edit paints its text with the Text role and a label with WindowText, so the role to
// compare depends on the class of the control.
QColor textColour(const QWidget* w)
{
    return w->palette().color(qobject_cast<const QLineEdit*>(w) ? QPalette::Text : QPalette::WindowText);
}

TEST(TForm1, WindowFrame)
{
    TForm1 form;
    EXPECT_EQ(form.objectName(), QStringLiteral("Form1"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("  Pellax - www.norrad.example"));
    EXPECT_EQ(form.size(), QSize(359, 219));
    // Equal minimum and maximum sizes are what stop the user from resizing the window.
    EXPECT_EQ(form.minimumSize(), form.maximumSize()); // fixed size
    EXPECT_TRUE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(form.font().pixelSize(), 11);
    EXPECT_EQ(form.palette().color(QPalette::Window), QColor(105, 105, 105));
}

struct ControlPlace {
    const char* name;
    QRect place; // within the window, or within Panel1 for its three controls
    // Null skips the text checks, for controls without a text of their own; an empty string is a
    // real expectation that the control starts out empty.
    const char* text;
    // The object name of the direct parent, whose top left corner the place is measured from.
    const char* parent;
};

// Lets GoogleTest name the control in a failure instead of printing the bytes of the struct.
void PrintTo(const ControlPlace& c, std::ostream* out)
{
    *out << c.name;
}

class ControlStandsWhereItBelongs : public ::testing::TestWithParam<ControlPlace> {};

TEST_P(ControlStandsWhereItBelongs, PlaceParentAndText)
{
    TForm1 form;
    const ControlPlace& c = GetParam();
    // Asked for as a plain QWidget, so that edits, labels and panels can all be found by the same
    // line.
    QWidget* w = child<QWidget>(form, c.name);
    ASSERT_NE(w, nullptr);
    // geometry() is relative to the parent. StatusFile at (6, 5) in Panel1, which stands at (10,
    // 93), is therefore at (16, 98) in the window.
    EXPECT_EQ(w->geometry(), c.place);
    EXPECT_EQ(w->parentWidget()->objectName(), QString::fromLatin1(c.parent));
    if (!c.text)
        return;
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.text));
        EXPECT_TRUE(edit->isReadOnly());
        // The edits just display values, so the Tab key must not stop at them.
        EXPECT_FALSE(edit->focusPolicy() & Qt::TabFocus);
    } else {
        // Whatever has a text and is not a line edit is taken to be a label. A new row for another
        // class needs a null text or a branch of its own, or this cast gives null.
        EXPECT_EQ(qobject_cast<QLabel*>(w)->text(), QString::fromLatin1(c.text));
    }
}

// Places are x, y, width and height. The status bar, for example, starts at 200 and is 19 high,
// which ends exactly at the window height of 219.
const ControlPlace controlPlaces[] = {
    {"Host", {67, 7, 278, 18}, "", "Form1"},
    {"inputDir", {67, 28, 278, 18}, "", "Form1"},
    {"Filter", {224, 49, 121, 18}, "", "Form1"},
    {"dLocalIP", {224, 71, 121, 18}, "", "Form1"},
    {"opsys", {10, 54, 191, 38}, "opsys", "Form1"},
    {"Panel1", {10, 93, 341, 72}, nullptr, "Form1"},
    {"StatusFile", {6, 5, 329, 20}, "Start", "Panel1"},
    {"nFiles", {264, 26, 71, 20}, "", "Panel1"},
    {"Status", {6, 47, 329, 20}, "Initializing...", "Panel1"},
    {"LabelLumeth", {136, 168, 209, 26}, "", "Form1"},
    {"info64", {8, 177, 70, 16}, "64bit version", "Form1"},
    {"StatusBar1", {0, 200, 359, 19}, nullptr, "Form1"},
};
INSTANTIATE_TEST_SUITE_P(Controls, ControlStandsWhereItBelongs, ::testing::ValuesIn(controlPlaces),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TForm1, ControlsStandWhereTheyBelong)
{
    TForm1 form;
    // The form is never shown here, so isVisible() would be false for both labels. isVisibleTo()
    // tells whether a label would appear if the form were shown.
    EXPECT_FALSE(child<QLabel>(form, "info64")->isVisibleTo(&form));
    EXPECT_TRUE(child<QLabel>(form, "opsys")->isVisibleTo(&form));
}

TEST(TForm1, LabelledEditsHaveTheirCaptionOnTheLeft)
{
    TForm1 form;
    const struct {
        const char* name;
        const char* caption;
    } edits[] = {{"Host", "Host:"},
                 {"inputDir", "Directory:"},
                 {"Filter", "Filter:"},
                 {"dLocalIP", "Local IP address:"},
                 {"nFiles", "# of files processed:"}};
    for (const auto& e : edits) {
        SCOPED_TRACE(e.name);
        const QLineEdit* edit = child<QLineEdit>(form, e.name);
        // A caption is found by the name of its edit with "Label" added, so "Host" belongs to
        // "HostLabel". Renaming one without the other breaks this lookup.
        const QLabel* caption =
            form.findChild<QLabel*>(QString::fromLatin1(e.name) + QStringLiteral("Label"));
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->text(), QString::fromUtf8(e.caption));
        EXPECT_EQ(caption->buddy(), edit);
        // Caption and edit are compared by their geometry, which makes sense as long as both have
        // the same parent.
        EXPECT_LT(caption->geometry().right(), edit->geometry().left());
        EXPECT_EQ(caption->geometry().top(), edit->geometry().top());
        EXPECT_GE(caption->geometry().left(), 0);
        // The width depends on the fonts of the machine, so the text is measured instead of being
        // compared with a fixed number.
        EXPECT_GE(caption->width(),
                  caption->fontMetrics().horizontalAdvance(caption->text())); // never clipped
    }
    EXPECT_GE(form.findChild<QLabel*>(QStringLiteral("nFilesLabel"))->width(), 95);
}

TEST(TForm1, FontsAndColoursAsDesigned)
{
    TForm1 form;
    const struct {
        const char* name;
        int pixels;
        bool bold;
        QColor text;
    } looks[] = {
        {"Host", 11, false, QColor(75, 75, 75)},   {"StatusFile", 13, false, Qt::black},
        {"Status", 11, false, Qt::black},          {"nFiles", 12, true, Qt::black},
        {"opsys", 33, true, QColor(255, 127, 80)}, {"HostLabel", 11, false, QColor(192, 192, 192)},
        {"LabelLumeth", 11, true, Qt::black},
    };
    for (const auto& l : looks) {
        SCOPED_TRACE(l.name);
        const QWidget* w = child<QWidget>(form, l.name);
        // pixelSize() is -1 for a font set in points, so this also requires the size to be given
        // in pixels, which does not change with the screen's resolution.
        EXPECT_EQ(w->font().pixelSize(), l.pixels);
        EXPECT_EQ(w->font().bold(), l.bold);
        EXPECT_EQ(textColour(w), l.text);
    }
    // family() returns the family that was asked for, so this holds even where Arial is not
    // installed and another font is drawn.
    EXPECT_EQ(child<QLabel>(form, "opsys")->font().family(), QStringLiteral("Arial"));
    EXPECT_TRUE(child<QLabel>(form, "LabelLumeth")->font().underline());
    EXPECT_TRUE(child<QLabel>(form, "LabelLumeth")->alignment() & Qt::AlignRight);
    EXPECT_TRUE(child<QLineEdit>(form, "nFiles")->alignment() & Qt::AlignHCenter);
    EXPECT_FALSE(child<QLineEdit>(form, "StatusFile")->hasFrame());
    EXPECT_EQ(child<QLineEdit>(form, "Host")->palette().color(QPalette::Base), QColor(Qt::white));
}

TEST(TForm1, StatusBarPanels)
{
    TForm1 form;
    const QLabel* first = child<QLabel>(form, "StatusBar1Panel1");
    const QLabel* second = child<QLabel>(form, "StatusBar1Panel2");
    EXPECT_EQ(first->text(), QStringLiteral("Pellax Version 1.1"));
    EXPECT_EQ(first->geometry(), QRect(0, 0, 150, 19));
    EXPECT_EQ(second->text(), QStringLiteral("Norrad - www.norrad.example"));
    EXPECT_GE(second->width(), 50);
    EXPECT_TRUE(second->alignment() & Qt::AlignHCenter);
    // The core replaces the caption the form was created with, and the new text must land in the
    // first panel.
    form.setStatusBarCaption(QStringLiteral("  Pellax - Version 6.6"));
    EXPECT_EQ(first->text(), QStringLiteral("  Pellax - Version 6.6"));
}

TEST(TForm1, StyleColours)
{
    TForm1 form;
    const char* captions[] = {"HostLabel", "inputDirLabel", "FilterLabel", "dLocalIPLabel", "nFilesLabel"};
    // A new form already has the dark window colour, so the silver round, which comes second, is
    // the one that proves a change of style takes effect.
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "silver");
        form.applyStyle(dark);
        const QColor window = dark ? QColor(105, 105, 105) : QColor(192, 192, 192);
        const QColor caption = dark ? QColor(192, 192, 192) : QColor(Qt::black);
        EXPECT_EQ(form.palette().color(QPalette::Window), window);
        for (const char* name : captions)
            EXPECT_EQ(child<QLabel>(form, name)->palette().color(QPalette::WindowText), caption) << name;
        const QLabel* count = child<QLabel>(form, "nFilesLabel");
        EXPECT_EQ(count->palette().color(QPalette::Window), window);
        // A label paints its own Window colour just when it fills its background. Without this the
        // colour checked above would be set but not seen.
        EXPECT_TRUE(count->autoFillBackground());
        // The count stays black in both styles, unlike the captions, which turn from light grey to
        // black.
        EXPECT_EQ(child<QLineEdit>(form, "nFiles")->palette().color(QPalette::Text), QColor(Qt::black));
    }
}

TEST(TForm1, WhatTheCoreWrites)
{
    TForm1 form;
    // The calls go through the interface the core uses, and the results are read from the widgets
    // themselves, so the test covers the whole way from call to screen.
    StatusView& view = form;
    view.setHost(QStringLiteral("Local"));
    view.setInputDir(QStringLiteral("D:\\spool\\"));
    view.setFilter(QStringLiteral("*.*"));
    view.setLocalIp(QStringLiteral("10.0.0.1"));
    view.setStatus(QStringLiteral("Waiting..."));
    view.setStatusFile(QStringLiteral("a.tlx"));
    view.setFilesProcessed(17);
    view.setLumeth(QStringLiteral("Lumeth version 10.10a"));
    view.showInfo64();
    EXPECT_EQ(child<QLineEdit>(form, "Host")->text(), QStringLiteral("Local"));
    EXPECT_EQ(child<QLineEdit>(form, "inputDir")->text(), QStringLiteral("D:\\spool\\"));
    EXPECT_EQ(child<QLineEdit>(form, "Filter")->text(), QStringLiteral("*.*"));
    EXPECT_EQ(child<QLineEdit>(form, "dLocalIP")->text(), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(child<QLineEdit>(form, "Status")->text(), QStringLiteral("Waiting..."));
    EXPECT_EQ(view.statusFile(), QStringLiteral("a.tlx"));
    EXPECT_EQ(child<QLineEdit>(form, "nFiles")->text(), QStringLiteral("17"));
    EXPECT_EQ(child<QLabel>(form, "LabelLumeth")->text(), QStringLiteral("Lumeth version 10.10a"));
    EXPECT_TRUE(child<QLabel>(form, "info64")->isVisibleTo(&form));

    // An empty system name hides the label instead of leaving a blank one, and the next name that
    // is not empty brings it back.
    view.setOpsys(QString());
    EXPECT_FALSE(child<QLabel>(form, "opsys")->isVisibleTo(&form));
    view.setOpsys(QStringLiteral("Linux"));
    EXPECT_TRUE(child<QLabel>(form, "opsys")->isVisibleTo(&form));
    EXPECT_EQ(child<QLabel>(form, "opsys")->text(), QStringLiteral("Linux"));
}

TEST(TForm1, PlacedOrCentred)
{
    TForm1 placed;
    // Placing comes before the first show(); a form that was not placed by then is centred on its
    // screen, as the second half checks.
    placed.placeWindow(40, 30);
    placed.show();
    EXPECT_TRUE(placed.placed());
    EXPECT_EQ(placed.windowPosition(), QPoint(40, 30));
    EXPECT_TRUE(placed.isWindowVisible());

    TForm1 centred;
    centred.show();
    EXPECT_FALSE(centred.placed());
    const QRect screen = centred.screen()->availableGeometry();
    // A width such as 359 has no exact middle, and QRect::center() rounds to whole pixels. The sum
    // of both axes may therefore be off by a few.
    EXPECT_LE((centred.geometry().center() - screen.center()).manhattanLength(),
              4); // halves of odd sizes round
}

TEST(TForm1, TrayMenuAndFrames)
{
    TForm1 form;
    const QList<QAction*> items = form.PopupMenu1()->actions();
    // Fatal, because the lines below index into the list.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->objectName(), QStringLiteral("Showmainwindow1"));
    EXPECT_EQ(items[0]->text(), QStringLiteral("Show &main window"));
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[1]->objectName(), QStringLiteral("N1"));
    EXPECT_EQ(items[2]->objectName(), QStringLiteral("Exit1"));
    EXPECT_EQ(items[2]->text(), QStringLiteral("&Exit"));

    ASSERT_GE(form.ImageList1().size(), 2);
    for (const QIcon& frame : form.ImageList1())
        EXPECT_FALSE(frame.isNull());
    // The pixels are compared because two separate icons could still look alike, and the animation
    // would then not be visible.
    EXPECT_NE(form.ImageList1()[0].pixmap(32).toImage(), form.ImageList1()[1].pixmap(32).toImage());

    EXPECT_FALSE(form.trayFrameTimer().isActive());
    form.startTrayAnimation();
    EXPECT_TRUE(form.trayFrameTimer().isActive());
    EXPECT_EQ(form.trayFrameTimer().interval(), 800);
    form.stopTrayAnimation();
    EXPECT_FALSE(form.trayFrameTimer().isActive());
    // Once stopped, the icon must rest on the first frame.
    EXPECT_EQ(form.trayFrame(), 0);

    form.setTrayIconVisible(true);
    // Asks whether the icon is wanted, not whether it can be seen, so the test also holds on a
    // desktop without a tray.
    EXPECT_TRUE(form.trayIconWanted());
}

TEST(TForm1, CloseGoesThroughTheCloseQuery)
{
    TForm1 form;
    int queries = 0, closes = 0;
    bool answer = false;
    // The answer is read at the moment of the query, so changing the variable later turns the
    // refusal into consent without a new handler.
    form.FormCloseQuery = [&] {
        ++queries;
        return answer;
    };
    form.FormClose = [&] { ++closes; };
    form.show();

    // The menu's Exit must take the same way as closing the window: one query, and on a refusal
    // neither FormClose nor hiding.
    form.PopupMenu1()->actions()[2]->trigger(); // "&Exit", refused
    EXPECT_EQ(queries, 1);
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(form.isVisible());

    answer = true;
    form.closeWindow();
    // The counts run on from the refused attempt: a second query, but the first close.
    EXPECT_EQ(queries, 2);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(form.isVisible());
}

TEST(TForm1, ShowMainWindowFromTheTray)
{
    TForm1 form;
    // The icon is switched on first, so that the last check proves the menu item takes it away
    // when the window comes back.
    form.setTrayIconVisible(true);
    form.PopupMenu1()->actions()[0]->trigger();
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.trayIconWanted());
}

} // namespace
