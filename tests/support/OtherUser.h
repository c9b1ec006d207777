#pragma once
#include <QProcess>
#include <QString>
#include <QStringList>
#include <unistd.h>

// Another local user for tests that play one: "nobody", reached by dropping a command's
// rights. Only root can do that; tests skip otherwise.
namespace OtherUser {

inline constexpr unsigned Id = 65534;

inline bool available()
{
    return ::geteuid() == 0;
}

// Runs the program with its arguments as nobody and waits; true when it exited with 0.
inline bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/setpriv"),
                  QStringList{QStringLiteral("--reuid=%1").arg(Id), QStringLiteral("--regid=%1").arg(Id),
                              QStringLiteral("--clear-groups"), program} +
                      arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Plants a symbolic link at `link` that points to `target`, as nobody.
inline bool plantLink(const QString& target, const QString& link)
{
    return run(QStringLiteral("/bin/ln"), {QStringLiteral("-s"), target, link});
}

} // namespace OtherUser
