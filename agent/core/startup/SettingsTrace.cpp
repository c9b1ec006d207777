/*
 * Renders the settings as text and passes them to the debugging trace line by line. Building the
 * lines is kept apart from sending them, so the text can be had with the trace off. The start-up
 * calls the sender once its run has returned, whatever the outcome, so after an early end the
 * lines show the settings as far as they were filled.
 */
#include "SettingsTrace.h"

#include "log/SecretWords.h"
#include "log/Trace.h"
#include "path/SpoolPath.h"

namespace {

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

QStringList SettingsTraceLines(const AgentSettings& s, uint32_t savedInterval)
{
    // Both relaunch values are rebuilt from the word list: the stored s.relaunchParams holds the
    // words unmasked and must not be traced as it is.
    QString relaunchParams;
    QStringList relaunchWords;
    for (const QString& word : s.relaunchWords) {
        relaunchParams += MaskedWord(word) + QLatin1Char(' ');
        // The brackets keep word limits visible: a folder name with a blank in it still reads as
        // one word.
        relaunchWords << QLatin1Char('[') + MaskedWord(word) + QLatin1Char(']');
    }
    const auto line = [](const char* name, const QString& value) {
        return QLatin1String(name) + QLatin1Char('=') + value;
    };
    const auto path = [](const QString& value) { return SpoolPath(value).shown(); };
    // An empty password gives "ftpPassword=" and a set one gives the mask, so the trace tells
    // whether there was one. The list is kept by hand: a new setting shows up only when a line is
    // added here, and a secret one needs the same masking.
    return {
        line("ftpHost", s.ftpHost),
        line("ftpPort", QString::number(s.ftpPort)),
        line("hostLabel", s.hostLabel),
        line("ftpUser", s.ftpUser),
        line("ftpPassword", s.ftpPassword.isEmpty() ? QString() : SecretMask),
        line("localIp", s.localIp),
        line("inputDir", path(s.inputDir)),
        line("tempDir", path(s.tempDir)),
        line("filePattern", s.filePattern),
        line("scanMask", path(s.scanMask)),
        line("backupDir", path(s.backupDir)),
        line("errorDir", path(s.errorDir)),
        line("logFile", path(s.logFile)),
        line("execCommand", path(s.execCommand)),
        line("engineDll", s.engineDll),
        line("style", s.style),
        line("sortOrder", QString(s.sortOrder)),
        line("restartAfter", QString::number(s.restartAfter)),
        line("filesProcessed", QString::number(s.filesProcessed)),
        line("startCount", QString::number(s.startCount)),
        line("relaunchParams", relaunchParams),
        line("relaunchWords", relaunchWords.join(QLatin1Char(' '))),
        line("silent", flag(s.silent)),
        line("minimized", flag(s.minimized)),
        line("noModal", flag(s.noModal)),
        line("prefixGiven", flag(s.prefixGiven)),
        line("quitWhenDone", flag(s.quitWhenDone)),
        line("persistent", flag(s.persistent)),
        line("asciiTransfer", flag(s.asciiTransfer)),
        line("transferModeGiven", flag(s.transferModeGiven)),
        line("unloadAfterEach", flag(s.unloadAfterEach)),
        line("checkEnabled", flag(s.checkEnabled)),
        line("pollInterval", QString::number(s.pollInterval)),
        line("savedInterval", QString::number(savedInterval)),
        line("engineTimeout", QString::number(s.engineTimeout)),
        line("debug", flag(s.debug)),
        line("ftpHostName", s.ftpHostName),
        line("ftps", flag(s.ftps)),
        line("caFile", path(s.caFile)),
        line("passive", flag(s.passive)),
    };
}

void TraceSettings(const AgentSettings& settings, uint32_t savedInterval)
{
    // Tested first, so that no lines are built when nobody reads them.
    if (!Trace::enabled())
        return;
    for (const QString& line : SettingsTraceLines(settings, savedInterval))
        Trace::message(line);
}
