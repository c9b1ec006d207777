/*
 * Builds the tooltip and the balloon text from the settings, naming the FTP host's label when a
 * host is set and the input folder otherwise.
 */
#include "ShowTrayInfo.h"

void ShowTrayInfo(AgentContext& context)
{
    const AgentSettings& s = context.settings;
    if (s.silent)
        return;
    QString hint = AppCaption + QLatin1Char(' ');
    QString place;
    if (!s.ftpHost.isEmpty()) {
        place = QStringLiteral("on ") + s.hostLabel;
        hint += place;
    } else {
        place = QStringLiteral("in ") + s.inputDir;
        hint += QStringLiteral("on localhost, folder ") + s.inputDir;
    }
    // Added after the hint is complete, so the count shows in the balloon alone: "in /jobs"
    // becomes "in /jobs", "\r", "3 files processed."
    if (s.filesProcessed > 0)
        place += QLatin1Char('\r') + QString::number(s.filesProcessed) + QStringLiteral(" files processed.");
    context.view.setTrayHint(hint);
    context.view.showBalloon(AppCaption,
                             QStringLiteral("Pellax from ") + MakerWebAddress +
                                 QStringLiteral(" is currently running...\rScanning for ") + s.filePattern +
                                 QStringLiteral(" files ") + place,
                             10);
}
