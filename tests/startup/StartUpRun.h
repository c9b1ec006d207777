#pragma once
#include "AgentContext.h"
#include "RecordingMessages.h"
#include "RecordingView.h"
#include "StartUp.h"

#include <QStringList>
#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// One start-up of the agent over recorders: what it showed, asked and left in the settings.
struct StartUpRun {
    RecordingView view;
    RecordingMessages messages;
    AgentContext context{view, messages};
    QStringList hooks; // "loadTolvex", "showTrayInfo", "pump", "armTimer1 <ms>" in call order
    StartUpOutcome outcome = StartUpOutcome::Run;

    const AgentSettings& settings() const { return context.settings; }
    bool hooked(const QString& name) const { return hooks.contains(name); }
};

// Runs FormCreate over the words; programFolder is where a token.key would be looked for.
inline std::unique_ptr<StartUpRun> startAgent(const QStringList& words, const QString& programFolder = {})
{
    auto run = std::make_unique<StartUpRun>();
    run->context.programFolder = programFolder;
    StartUpRun* r = run.get();
    run->context.pumpEvents = [r] { r->hooks << QStringLiteral("pump"); };
    StartUpHooks hooks;
    hooks.loadTolvex = [r] { r->hooks << QStringLiteral("loadTolvex"); };
    hooks.showTrayInfo = [r] { r->hooks << QStringLiteral("showTrayInfo"); };
    hooks.armTimer1 = [r](int ms) { r->hooks << QStringLiteral("armTimer1 %1").arg(ms); };
    StartUp startUp(run->context, hooks);
    run->outcome = startUp.FormCreate(words);
    return run;
}
