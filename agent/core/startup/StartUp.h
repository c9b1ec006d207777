#pragma once
#include "AgentContext.h"
#include "StartUpHooks.h"
#include "StartUpOutcome.h"

#include <QStringList>
#include <optional>

// The start-up of the main window (`FormCreate`): reads the command-line words, fills the
// settings and the window fields, loads the engine, writes the log header, shows the tray
// information and arms the first poll, or ends the agent with a message. Runs once, on the
// window thread, before the event loop starts.
class StartUp {
public:
    StartUp(AgentContext& context, StartUpHooks hooks);

    StartUpOutcome FormCreate(const QStringList& words);

    // Whether the window is shown when the event loop starts ("-SILENT", "-MINIMIZE").
    bool showWindow() const;

    // The first poll comes this long after start-up.
    static constexpr int firstPollDelay = 500;

private:
    StartUpOutcome run(const QStringList& words);
    StartUpOutcome fatal(const QString& message);
    void deriveInputAndPattern();
    void openMadeFolders(const QStringList& madeFolders) const;
    void watchInputFolder();
    bool inputFolderRefused() const;
    // The message when -BACKUP= or -ERRORDIR= names the input folder itself.
    std::optional<QString> copyFolderIsInput() const;

    AgentContext& m_context;
    StartUpHooks m_hooks;
};
