// What reaches the status window while it is not shown, and what it shows once it is.
#include "StatusKeeper.h"
#include "RecordingView.h"
#include "TraceCapture.h"

#include <gtest/gtest.h>

namespace {

// One field of the window: how the core sets it and what the window was asked to draw.
struct Field {
    // Also becomes the last part of the test's name, so it must be unique and hold only letters,
    // digits or underscores.
    const char* name;
    // A different n gives a different value, so the test can tell which of several settings
    // reached the window.
    std::function<void(StatusView&, int)> set; // the n-th value of the field
    std::function<QStringList(const RecordingView&)> drawn;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Field.
// Without it a failure would print the raw bytes of the struct.
void PrintTo(const Field& f, std::ostream* out)
{
    *out << f.name;
}

// nth("host", 3) gives "host3".
QString nth(const char* what, int n)
{
    return QString::fromLatin1(what) + QString::number(n);
}

// A field whose last drawn text is all the recorder keeps: it was drawn at most once, or the
// last one asked holds it.
QStringList last(const QString& text)
{
    // An empty text stands for "never drawn" and gives an empty list, so these fields compare in
    // the same way as those with a full history.
    return text.isEmpty() ? QStringList() : QStringList{text};
}

// Status, StatusFile and FilesProcessed return the recorder's whole history, so a value drawn
// twice shows up as a longer list. The other rows can show just the last text.
const Field fields[] = {
    {"Host", [](StatusView& v, int n) { v.setHost(nth("host", n)); },
     [](const RecordingView& r) { return last(r.host); }},
    {"InputDir", [](StatusView& v, int n) { v.setInputDir(nth("/spool/", n)); },
     [](const RecordingView& r) { return last(r.inputDir); }},
    {"Filter", [](StatusView& v, int n) { v.setFilter(nth("*.tlx", n)); },
     [](const RecordingView& r) { return last(r.filter); }},
    {"LocalIp", [](StatusView& v, int n) { v.setLocalIp(nth("10.0.0.", n)); },
     [](const RecordingView& r) { return last(r.localIp); }},
    {"Opsys", [](StatusView& v, int n) { v.setOpsys(nth("Linux ", n)); },
     [](const RecordingView& r) { return last(r.opsys); }},
    {"Status", [](StatusView& v, int n) { v.setStatus(nth("Waiting...", n)); },
     [](const RecordingView& r) { return r.statusHistory; }},
    {"StatusFile", [](StatusView& v, int n) { v.setStatusFile(nth("a", n)); },
     [](const RecordingView& r) { return r.statusFileHistory; }},
    {"FilesProcessed", [](StatusView& v, int n) { v.setFilesProcessed(n); },
     [](const RecordingView& r) {
         // The counts are turned into text so that all rows return the same type.
         QStringList counts;
         for (int c : r.filesHistory)
             counts << QString::number(c);
         return counts;
     }},
    {"Lumeth", [](StatusView& v, int n) { v.setLumeth(nth("Lumeth version 10.", n)); },
     [](const RecordingView& r) { return last(r.lumeth); }},
    {"StatusBar", [](StatusView& v, int n) { v.setStatusBarCaption(nth("Pellax Version ", n)); },
     [](const RecordingView& r) { return last(r.statusBar); }},
};

// The members are built in the order they are declared: window has to come before keeper, which is
// constructed from it.
class KeptField : public ::testing::TestWithParam<Field> {
protected:
    RecordingView window;
    StatusKeeper keeper{window};
};

TEST_P(KeptField, HiddenNotDrawnThenTheLatestWhenShown)
{
    const Field& f = GetParam();
    for (int n = 1; n <= 3; ++n)
        f.set(keeper, n);
    EXPECT_EQ(f.drawn(window), QStringList());

    keeper.setWindowShown(true);
    // A second recorder that is written to directly, without a keeper, gives the expected result.
    // It receives value 3 alone, so for Status the window's history must be exactly "Waiting...3";
    // a keeper that replayed all three values would leave three entries.
    RecordingView third;
    f.set(third, 3);
    EXPECT_EQ(f.drawn(window), f.drawn(third)) << "the latest, drawn once";

    // Shown, every value goes through at once.
    f.set(keeper, 4);
    f.set(third, 4);
    // Both recorders have now drawn values 3 and 4, and comparing the last entry is enough to show
    // that 4 went through.
    EXPECT_EQ(f.drawn(window).last(), f.drawn(third).last());

    // Hidden again: held until the next showing, which draws it once more.
    keeper.setWindowShown(false);
    f.set(keeper, 5);
    // Value 5 is held back and third has not been given it yet, so both sides still end with value
    // 4.
    EXPECT_EQ(f.drawn(window).last(), f.drawn(third).last());
    keeper.setWindowShown(true);
    f.set(third, 5);
    EXPECT_EQ(f.drawn(window).last(), f.drawn(third).last());
}

INSTANTIATE_TEST_SUITE_P(Fields, KeptField, ::testing::ValuesIn(fields),
                         [](const ::testing::TestParamInfo<Field>& info) { return info.param.name; });

// With the window shown nothing may be merged: three settings give three entries, unlike the
// hidden case, where the latest alone is drawn.
TEST(StatusKeeper, ShownSeesEveryTextInOrder)
{
    RecordingView window;
    StatusKeeper keeper(window);
    keeper.setWindowShown(true);
    for (int n = 1; n <= 3; ++n) {
        keeper.setStatus(nth("s", n));
        keeper.setFilesProcessed(n);
    }
    EXPECT_EQ(window.statusHistory, QStringList({"s1", "s2", "s3"}));
    EXPECT_EQ(window.filesHistory, QList<int>({1, 2, 3}));
}

TEST(StatusKeeper, AnUnchangedShowingDrawsNothingAgain)
{
    RecordingView window;
    StatusKeeper keeper(window);
    keeper.setStatus(QStringLiteral("Waiting..."));
    keeper.setFilesProcessed(7);
    keeper.setWindowShown(true);
    // Showing an already shown window, and hiding and showing it with no new value in between,
    // must not draw again. Both histories therefore keep the single entry from the first showing.
    keeper.setWindowShown(true);
    keeper.setWindowShown(false);
    keeper.setWindowShown(true);
    EXPECT_EQ(window.statusHistory, QStringList({"Waiting..."}));
    EXPECT_EQ(window.filesHistory, QList<int>({7}));
}

TEST(StatusKeeper, TraceAndListenerHearEveryStatusTextWhileHidden)
{
    TraceCapture trace;
    RecordingView window;
    StatusKeeper keeper(window);
    QStringList heard;
    // The listener is told of status texts but not of status files, so it hears two texts while
    // the trace has four lines.
    keeper.onStatus = [&](const QString& text) { heard << text; };
    keeper.setStatus(QStringLiteral("Processing files in /spool/..."));
    keeper.setStatusFile(QStringLiteral("a.tlx"));
    // Clearing the file name is traced as well, as "StatusFile: " with nothing after it.
    keeper.setStatusFile(QString());
    keeper.setStatus(QStringLiteral("Waiting...2 sec..."));

    EXPECT_EQ(heard, QStringList({"Processing files in /spool/...", "Waiting...2 sec..."}));
    // The filter keeps lines that contain "Status", which takes in the "StatusFile" lines and
    // leaves out unrelated trace output.
    EXPECT_EQ(trace.lines.filter(QStringLiteral("Status")),
              QStringList({"Status: Processing files in /spool/...", "StatusFile: a.tlx",
                           "StatusFile: ", "Status: Waiting...2 sec..."}));
    EXPECT_TRUE(window.statusHistory.isEmpty());
    EXPECT_TRUE(window.statusFileHistory.isEmpty());
}

TEST(StatusKeeper, AnswersTheStatusFileItKeptNotTheUndrawnWindow)
{
    RecordingView window;
    // Set before the keeper is built: until a file is set through the keeper, it must answer with
    // what the window started with.
    window.statusFileText = QStringLiteral("Start");
    StatusKeeper keeper(window);
    EXPECT_EQ(keeper.statusFile(), QStringLiteral("Start"));
    keeper.setStatusFile(QStringLiteral("a.tlx"));
    // The in-use wait marks the file it shows.
    keeper.setStatusFile(QStringLiteral("*WAIT FOR* ") + keeper.statusFile());
    // The mark is built from the keeper's own answer. Had statusFile() asked the hidden window,
    // the result would be "*WAIT FOR* Start".
    EXPECT_EQ(keeper.statusFile(), QStringLiteral("*WAIT FOR* a.tlx"));
    EXPECT_EQ(window.statusFileText, QStringLiteral("Start"));
}

TEST(StatusKeeper, Info64AndRepaintWaitForTheWindow)
{
    RecordingView window;
    StatusKeeper keeper(window);
    // The two calls are treated differently while hidden: showInfo64() is remembered and carried
    // out at the showing, whereas the repaint is dropped. The final count of one repaint comes
    // from the call made after the showing.
    keeper.showInfo64();
    keeper.repaintWindow();
    EXPECT_EQ(window.info64Shows, 0);
    EXPECT_EQ(window.repaints, 0);
    keeper.setWindowShown(true);
    EXPECT_EQ(window.info64Shows, 1);
    keeper.repaintWindow();
    EXPECT_EQ(window.repaints, 1);
}

// The tray icon is what the user sees while the window is hidden, so these calls must not be held
// back. Position and style go straight through too, and the position can be read back through the
// keeper.
TEST(StatusKeeper, TrayAndPlacingGoThroughWhileHidden)
{
    RecordingView window;
    StatusKeeper keeper(window);
    keeper.setTrayHint(QStringLiteral("hint"));
    keeper.showBalloon(QStringLiteral("t"), QStringLiteral("x"), 10);
    keeper.setTrayIconVisible(true);
    keeper.startTrayAnimation();
    keeper.placeWindow(40, 30);
    keeper.applyStyle(true);
    EXPECT_EQ(window.trayHint, QStringLiteral("hint"));
    EXPECT_EQ(window.balloons, 1);
    EXPECT_TRUE(window.trayVisible);
    EXPECT_TRUE(window.animating);
    EXPECT_EQ(keeper.windowPosition(), QPoint(40, 30));
    EXPECT_TRUE(window.dark);
}

} // namespace
