/*
 * Checks the tracing switch by catching what reaches Qt's message handler. The fixture installs a
 * recorder before a test and puts the previous handler back afterwards; the recorder appends to
 * one global list, which the tests compare with what they sent through Trace. Switch, handler and
 * filter rules belong to the whole process, so TearDown() has to reset all three for the next
 * test.
 */
#include "log/Trace.h"

#include <gtest/gtest.h>

namespace {

struct Entry {
    QtMsgType type;
    QString category;
    QString text;
};
QList<Entry> g_entries;

// Qt takes a plain function pointer, which cannot carry the fixture, hence the global list. A null
// category is recorded as an empty string.
void record(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    g_entries.append({type, QString::fromLatin1(context.category ? context.category : ""), text});
}

class TraceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_entries.clear();
        m_previous = qInstallMessageHandler(record);
    }
    void TearDown() override
    {
        qInstallMessageHandler(m_previous);
        // SilentUntilSwitchedOn expects the switch off at its start, whichever test ran before it.
        Trace::enable(false);
        QLoggingCategory::setFilterRules(QString());
    }
    static void writeAll()
    {
        Trace::enterMethod(QStringLiteral("ProcessFile"));
        Trace::message(QStringLiteral("File opened"));
        Trace::warning(QStringLiteral("UTF file"));
        Trace::error(QStringLiteral("<UTF-8> on a ANSI file!"));
        Trace::exitMethod(QStringLiteral("ProcessFile"));
    }
    QtMessageHandler m_previous = nullptr;
};

TEST_F(TraceTest, SilentUntilSwitchedOn)
{
    EXPECT_FALSE(Trace::enabled());
    writeAll();
    EXPECT_TRUE(g_entries.isEmpty());
}

TEST_F(TraceTest, MarksEntryAndExitInItsCategory)
{
    Trace::enable(true);
    EXPECT_TRUE(Trace::enabled());
    writeAll();
    // Stops here on a wrong count, as the loop below reads entries 0 to 4.
    ASSERT_EQ(g_entries.size(), 5);
    const QStringList texts = {QStringLiteral("> ProcessFile"), QStringLiteral("File opened"),
                               QStringLiteral("UTF file"), QStringLiteral("<UTF-8> on a ANSI file!"),
                               QStringLiteral("< ProcessFile")};
    const QtMsgType types[] = {QtDebugMsg, QtDebugMsg, QtWarningMsg, QtCriticalMsg, QtDebugMsg};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(g_entries[i].text, texts[i]);
        EXPECT_EQ(g_entries[i].type, types[i]);
        EXPECT_EQ(g_entries[i].category, QStringLiteral("pellax.trace"));
    }

    Trace::enable(false);
    g_entries.clear();
    writeAll();
    EXPECT_TRUE(g_entries.isEmpty());
}

TEST_F(TraceTest, LoggingRulesAppliedLaterKeepTheSwitch)
{
    Trace::enable(true);
    // This rule turns off debug output for every category, the trace's own included. The entry
    // must arrive all the same, so the switch outranks rules set after it.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    Trace::message(QStringLiteral("still traced"));
    ASSERT_EQ(g_entries.size(), 1);
    EXPECT_EQ(g_entries[0].text, QStringLiteral("still traced"));
}

} // namespace
