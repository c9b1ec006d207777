#pragma once
#include <QProcessEnvironment>
#include <QString>

// Whether a real agent that a test starts may see the display that the tests run under.
enum class Display { Kept, Removed };

// The environment of a real agent that a test starts: windows offscreen, and the scripted
// engine's record of its calls in `engineLog` (none when empty).
inline QProcessEnvironment agentEnvironment(const QString& engineLog, Display display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (display == Display::Removed) {
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    }
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!engineLog.isEmpty())
        env.insert(QStringLiteral("PELLAX_SCRIPTED_LOG"), engineLog);
    return env;
}
