// What loading writes to the debugging trace ("-DEBUG").
#include "EngineFixture.h"

#include "log/Trace.h"

#include <cstring>
#include <ostream>

namespace {

// Global because a Qt message handler is a plain function pointer and can carry no state of its
// own. The tests share it, so SetUp empties it before each one.
QStringList traced;

void recordTrace(QtMsgType, const QMessageLogContext& where, const QString& text)
{
    // The category may be null, which strcmp must not be given. Messages of other categories are
    // dropped, not passed on to the previous handler.
    if (where.category && std::strcmp(where.category, "pellax.trace") == 0)
        traced << text;
}

struct TraceCase {
    const char* engine; // empty: a library that does not exist
    QStringList expected;
    QStringList absent;
};
// GoogleTest finds this by argument lookup and names the case with it in place of a dump of the
// struct's bytes.
void PrintTo(const TraceCase& c, std::ostream* os)
{
    *os << (*c.engine ? c.engine : "missing library");
}

// Also the fixture of a plain TEST_F, which has no parameter: SetUp and TearDown must not call
// GetParam.
class EngineTrace : public EngineFixture, public ::testing::WithParamInterface<TraceCase> {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        traced.clear();
        // Qt returns the handler it replaces; TearDown puts it back so that later tests do not
        // write into the list.
        m_previous = qInstallMessageHandler(recordTrace);
        Trace::enable(true);
    }
    void TearDown() override
    {
        Trace::enable(false);
        qInstallMessageHandler(m_previous);
    }
    QtMessageHandler m_previous = nullptr;
};

} // namespace

TEST_P(EngineTrace, LoadingIsTraced)
{
    context.settings.engineDll =
        *GetParam().engine ? QString::fromLatin1(GetParam().engine) : folder.file(QStringLiteral("none.so"));
    EngineBinding binding(context);
    binding.loadTolvex();

    // Compares whole messages: a list entry must equal the text, not merely contain it.
    for (const QString& text : GetParam().expected)
        EXPECT_TRUE(traced.contains(text))
            << text.toStdString() << " not in " << traced.join(" | ").toStdString();
    for (const QString& text : GetParam().absent)
        EXPECT_FALSE(traced.contains(text)) << text.toStdString();
}

// The bare engine lacks four exports, yet its load still ends in OK; the broken one gets as far as
// "printFileStat PB" without that closing line.
INSTANTIATE_TEST_SUITE_P(
    Engines, EngineTrace,
    ::testing::Values(
        TraceCase{SCRIPTED_ENGINE,
                  {"> Load Tolvex", "< Load Tolvex OK"},
                  {"vDebug is not exported by the engine", "Tolvex.dll NOT FOUND"}},
        TraceCase{SCRIPTED_BARE_ENGINE,
                  {"> Load Tolvex", "TolvexVersion is not exported by the engine",
                   "vDebug is not exported by the engine", "getRetry is not exported by the engine",
                   "setStyle is not exported by the engine", "< Load Tolvex OK"},
                  {}},
        TraceCase{SCRIPTED_BROKEN_ENGINE, {"> Load Tolvex", "printFileStat PB"}, {"< Load Tolvex OK"}},
        TraceCase{"", {"> Load Tolvex", "Tolvex.dll NOT FOUND"}, {"< Load Tolvex OK"}}));

// The trace names the paths the loader really tried: none beside the program when no library
// lies there, the bare names that the system's search then looks for.
TEST_F(EngineTrace, OnlyPathsReallyTriedAreNamed)
{
    context.programFolder = folder.path();
    context.settings.engineDll = QStringLiteral("NoSuchEngine.dll");
    EngineBinding binding(context);
    binding.loadTolvex();

    // Joined into one string so that a fragment can match: the text after "tried: " is left open.
    // NoSuchEngine.dll is expected as libNoSuchEngine.so and as NoSuchEngine.so.
    const QString all = traced.join(QLatin1Char('\n'));
    EXPECT_FALSE(all.contains(folder.path() + QStringLiteral("/libNoSuchEngine.so"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("engine library libNoSuchEngine.so tried: ")))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("engine library NoSuchEngine.so tried: "))) << all.toStdString();
    EXPECT_EQ(binding.loadFailure(), EngineBinding::LoadFailure::NotFound);
}
