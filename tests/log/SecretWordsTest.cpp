// A secret on the command line is masked by one rule wherever a text shows the words: the
// session log's header, the settings trace and the restart's trace line.
#include "AgentContext.h"
#include "RecordingLauncher.h"
#include "RecordingMessages.h"
#include "RecordingView.h"
#include "TempFolder.h"
#include "TraceCapture.h"
#include "engine/EngineBinding.h"
#include "restart/AgentRestart.h"
#include "startup/SettingsTrace.h"

#include <gtest/gtest.h>

namespace {

struct SecretCase {
    const char* name;
    const char* word;   // as given on the command line
    const char* shown;  // as every written text shows it
    const char* secret; // what must appear nowhere, or empty
};

class SecretWords : public ::testing::TestWithParam<SecretCase> {
protected:
    // The three texts that show the command-line words, for one word among others.
    QStringList writtenTexts(const QString& word)
    {
        TestFolder folder;
        RecordingView view;
        RecordingMessages messages;
        AgentContext context{view, messages};
        context.settings.relaunchWords = {QStringLiteral("-DIR=/srv/in"), word};
        context.programPath = QStringLiteral("/opt/pellax/bin/pellax");
        context.log.setLogFile(folder.file(QStringLiteral("session.log")));
        context.log.writeHeader({QStringLiteral("-DIR=/srv/in"), word});

        EngineBinding engine{context};
        RecordingLauncher launcher;
        AgentRestart restart{context, engine, launcher};
        TraceCapture trace;
        restart.RestartAgent();

        return {QString::fromLocal8Bit(folder.read(QStringLiteral("session.log"))),
                SettingsTraceLines(context.settings, 2000).join(QLatin1Char('\n')),
                trace.lines.filter(QStringLiteral("restart: ")).join(QLatin1Char('\n'))};
    }
};

TEST_P(SecretWords, EveryWrittenTextShowsTheWordTheSameWay)
{
    const SecretCase& c = GetParam();
    const QString shown = QString::fromUtf8(c.shown);
    const QStringList texts = writtenTexts(QString::fromUtf8(c.word));
    const char* names[] = {"log header", "settings trace", "restart trace"};
    for (int i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_TRUE(texts[i].contains(QStringLiteral("-DIR=/srv/in ") + shown)) << texts[i].toStdString();
        if (*c.secret) {
            EXPECT_FALSE(texts[i].contains(QString::fromUtf8(c.secret))) << texts[i].toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Words, SecretWords,
    ::testing::Values(SecretCase{"Password", "-PASS=topsecret", "-PASS=********", "topsecret"},
                      SecretCase{"PasswordInLowerCase", "-pass=Hidden1", "-PASS=********", "Hidden1"},
                      SecretCase{"QuotedPasswordWithBlank", "-PASS=\"two words\"", "-PASS=********",
                                 "two words"},
                      SecretCase{"EmptyPassword", "-PASS=", "-PASS=********", ""},
                      SecretCase{"PassiveIsNoSecret", "-PASSIVE", "-PASSIVE", ""},
                      SecretCase{"UserIsShown", "-USER=ann", "-USER=ann", ""}),
    [](const ::testing::TestParamInfo<SecretCase>& info) { return std::string(info.param.name); });

} // namespace
