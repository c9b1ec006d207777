#pragma once
#include "AgentContext.h"

#include <QString>
#include <QStringList>
#include <optional>

// The second pass over the command line: one word at a time, tested against the option
// keywords from top to bottom; the first that matches decides. Messages that end the agent
// after start-up, and warnings, are shown here; a fatal error is handed back to the caller.
class OptionWalk {
public:
    explicit OptionWalk(AgentContext& context);

    // Applies the word. Returns the message of a fatal error, which ends start-up at once.
    std::optional<QString> apply(const QString& word);

    // The folders the walk made (work, error and log folders with their missing parents),
    // still private: start-up opens them up once the input folder is known.
    const QStringList& madeFolders() const { return m_madeFolders; }

private:
    void applyFtp(const QString& value);
    void applyConnect(const QString& value);
    void applyTokenHost(const QString& hostText);
    void applyRestart(const QString& value);
    // A user name, password or folder name goes to the FTP server as a command's argument: a
    // line break in it would end that command and start another. False for such a value,
    // which is refused with shown in its place.
    bool acceptedOnOneLine(const QString& option, const QString& value, const QString& shown);
    // "Invalid parameter for <option> (<shown>)"; start-up ends after the walk.
    void refuseParameter(const QString& option, const QString& shown);
    void applyTemp(const QString& value);
    void applyWindowPosition(const QString& value);
    void applyStartCount(const QString& value);
    std::optional<QString> applyLogFile(const QString& value);
    std::optional<QString> applyErrorDir(const QString& value);
    void applySort(const QString& word, const QString& value);
    void showMessage(const QString& text);
    bool folderReady(const QString& folder);

    AgentContext& m_context;
    AgentSettings& m_settings;
    QStringList m_madeFolders;
};
