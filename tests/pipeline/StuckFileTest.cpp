// A file that stays where it is pass after pass (in use, a name never taken, no engine) is
// logged the first time, again when the file or the outcome changes, at most once an hour
// while neither does, and once it is finally handled.
#include "PipelineFixture.h"

#include <QFile>
#include <QSet>

namespace {

class StuckFileTest : public PipelineFixture {
protected:
    void SetUp() override
    {
        PipelineFixture::SetUp();
        pipeline().setStuckClockForTest([this] { return now; });
    }

    // Runs one pass over the file and answers the log lines it added.
    QStringList pass(const QString& path, std::chrono::minutes later = {})
    {
        now += later;
        const qsizetype before = logLines().size();
        EXPECT_EQ(pipeline().ProcessFile(SpoolPath::fromNative(path)), ProcessResult::GoOn);
        return logLines().mid(before);
    }

    static bool endsWith(const QStringList& lines, const char* pattern)
    {
        return lines.size() == 1 && QRegularExpression(QString::fromLatin1(pattern) + QLatin1Char('$'))
                                        .match(lines.first())
                                        .hasMatch();
    }

    std::chrono::steady_clock::time_point now{};
};

} // namespace

TEST_F(StuckFileTest, InUseFileIsLoggedFirstThenHourlyThenWhenHandled)
{
    const QString path = writeInput(QStringLiteral("held.tlx"), "#status: 0\n");
    auto writer = std::make_unique<WriterProcess>(path);
    ASSERT_TRUE(writer->ready());

    EXPECT_TRUE(endsWith(pass(path), "\\*file in use\\* \\*skip\\*"));
    EXPECT_EQ(pass(path, std::chrono::minutes(1)), QStringList());
    EXPECT_EQ(pass(path, std::chrono::minutes(58)), QStringList());
    EXPECT_TRUE(endsWith(pass(path, std::chrono::minutes(1)), "\\*file in use\\* \\*skip\\*"))
        << "the hourly reminder";
    EXPECT_EQ(pass(path, std::chrono::minutes(1)), QStringList());

    writer.reset();
    const QStringList handled = pass(path, std::chrono::minutes(1));
    EXPECT_TRUE(endsWith(handled, "\\) \\*0[.,]\\ds")) << qPrintable(handled.join(QLatin1Char('\n')));
    EXPECT_EQ(context.settings.filesProcessed, 1);
}

TEST_F(StuckFileTest, AChangedFileOrOutcomeIsLoggedAgain)
{
    const QString path = writeInput(QStringLiteral("held.tlx"), "#status: 0\n");
    WriterProcess writer(path);
    ASSERT_TRUE(writer.ready());

    EXPECT_TRUE(endsWith(pass(path), "\\*file in use\\* \\*skip\\*"));
    // The producer wrote more: another version of the file.
    QFile more(path);
    ASSERT_TRUE(more.open(QIODevice::Append));
    more.write("more\n");
    more.close();
    EXPECT_TRUE(endsWith(pass(path), "\\*file in use\\* \\*skip\\*"));
    EXPECT_EQ(pass(path), QStringList());

    // Another outcome for the same file: the engine is gone.
    engine().unloadTolvex();
    context.settings.engineDll = folder.file(QStringLiteral("nowhere/libTolvex.so"));
    EXPECT_TRUE(endsWith(pass(path), "can't be located\\*"));
    EXPECT_EQ(pass(path), QStringList());
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(context.settings.filesProcessed, 0);
}

TEST_F(StuckFileTest, ANameNeverTakenIsLoggedOnceAnHour)
{
    const QString path = writeInput(QStringLiteral("back\\slash.tlx"), "#status: 0\n");
    EXPECT_TRUE(endsWith(pass(path), "\\*skip: the name holds a backslash\\*"));
    EXPECT_EQ(pass(path, std::chrono::minutes(30)), QStringList());
    EXPECT_EQ(pass(path, std::chrono::minutes(29)), QStringList());
    EXPECT_EQ(pass(path, std::chrono::minutes(1)).size(), 1);
}

// A close asked for while the line of a stuck file is held is written whether or not that
// line is: the file's line is dropped, the close line stays.
TEST_F(StuckFileTest, ACloseDuringAStuckFileIsLoggedWhenItsLineIsDropped)
{
    const QString path = writeInput(QStringLiteral("held.tlx"), "#status: 0\n");
    WriterProcess writer(path);
    ASSERT_TRUE(writer.ready());
    EXPECT_EQ(pass(path).size(), 1);

    bool asked = false;
    context.pumpEvents = [&] {
        if (!asked)
            context.log.LogAside(QStringLiteral("Close is requested"));
        asked = true;
    };
    const QStringList lines = pass(path);
    ASSERT_EQ(lines.size(), 1) << qPrintable(lines.join(QLatin1Char('\n')));
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral(": Close is requested")));
}

// Remembering many names that stay looks at the remembered ones now and then, not at all of
// them for every new name: 20,000 names never taken made the first pass look 200 million times.
TEST(StuckFilesMemoryTest, ManyNamesThatStayCostALookOrTwoEach)
{
    qint64 looks = 0;
    StuckFiles files({}, [&looks](const QString&) {
        ++looks;
        return true;
    });
    constexpr int names = 20000;
    for (int i = 0; i < names; ++i)
        EXPECT_TRUE(files.stayed(QStringLiteral("/in/x\\%1.tlx").arg(i), {}, QStringLiteral("*skip*")));
    EXPECT_EQ(files.size(), names);
    EXPECT_LE(looks, 2 * names);
}

TEST(StuckFilesMemoryTest, NamesNoLongerThereAreForgotten)
{
    QSet<QString> there;
    StuckFiles files({}, [&there](const QString& native) { return there.contains(native); });
    for (int i = 0; i < 5000; ++i)
        files.stayed(QStringLiteral("/in/gone%1.tlx").arg(i), {}, QStringLiteral("*skip*"));
    for (int i = 0; i < 100; ++i) {
        const QString name = QStringLiteral("/in/stays%1.tlx").arg(i);
        there.insert(name);
        files.stayed(name, {}, QStringLiteral("*skip*"));
    }
    // Of the names gone, only those since the last look can still be remembered.
    EXPECT_LT(files.size(), 1000);
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE(files.stayed(QStringLiteral("/in/stays%1.tlx").arg(i), {}, QStringLiteral("*skip*")));
}
