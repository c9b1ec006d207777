// "--help" and "--version" of both programs, started as an operator types them: answered on
// standard output with exit code 0, without a display and without reading any option.
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

struct InfoCase {
    // Ends up in the test's name through the lambda below, so it must be unique and made of
    // letters, digits and underscores.
    const char* name;
    const char* program;
    QStringList words;
    const char* says; // the start of what standard output holds
};

class InfoWords : public ::testing::TestWithParam<InfoCase> {};

TEST_P(InfoWords, AnsweredOnStandardOutputWithExitCodeZero)
{
    const InfoCase& c = GetParam();
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child gets a copy of this environment without a display or a chosen Qt platform, so a
    // program that opened its window before looking at the words would fail here, even on a
    // desktop.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(env);
    process.start(QString::fromUtf8(c.program), c.words);
    // False as well when the program could not be started, so a wrong path ends the test here.
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    const QByteArray out = process.readAllStandardOutput();
    // Comparing just the start lets the help text grow; the version rows include the line end, so
    // "6.61" would not pass for "6.6".
    EXPECT_TRUE(out.startsWith(c.says)) << out.toStdString();
    EXPECT_TRUE(process.readAllStandardError().isEmpty());
}

// The row with -DIR=/ has the help word second and in capitals, so neither place nor case may
// matter.
INSTANTIATE_TEST_SUITE_P(
    Programs, InfoWords,
    ::testing::Values(
        InfoCase{"PellaxHelp", PELLAX_BINARY, {"--help"}, "Usage: pellax -DIR=folder"},
        InfoCase{"PellaxShortHelp", PELLAX_BINARY, {"-h"}, "Usage: pellax -DIR=folder"},
        InfoCase{"PellaxQuestionMark", PELLAX_BINARY, {"-?"}, "Usage: pellax -DIR=folder"},
        InfoCase{"PellaxHelpAmongOptions", PELLAX_BINARY, {"-DIR=/", "--HELP"}, "Usage: pellax -DIR=folder"},
        InfoCase{"PellaxVersion", PELLAX_BINARY, {"--version"}, "Pellax - Version 6.6\n"},
        InfoCase{"VarnelHelp", VARNEL_BINARY, {"--help"}, "Usage: varnel\n"},
        InfoCase{"VarnelShortHelp", VARNEL_BINARY, {"-h"}, "Usage: varnel\n"},
        InfoCase{"VarnelQuestionMark", VARNEL_BINARY, {"-?"}, "Usage: varnel\n"},
        InfoCase{"VarnelVersion", VARNEL_BINARY, {"--version"}, "Varnel - Version 6.6\n"}),
    [](const ::testing::TestParamInfo<InfoCase>& info) { return std::string(info.param.name); });

} // namespace
