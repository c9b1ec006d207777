#include "polling/InputLock.h"

#include "log/Trace.h"
#include "path/SpoolPath.h"

#include <QCryptographicHash>

InputLock::InputLock(AgentContext& context) : m_context(context) {}

namespace {
// The server folder as the walk from the login folder follows it: empty and "." steps go, so
// "/in", "in/" and "./in" are one folder.
QString serverFolder(const QString& inputDir)
{
    QStringList steps = inputDir.split(QLatin1Char('/'));
    steps.removeAll(QString());
    steps.removeAll(QStringLiteral("."));
    return steps.join(QLatin1Char('/'));
}
} // namespace

QString InputLock::inputText() const
{
    const AgentSettings& s = m_context.settings;
    if (s.ftpHost.isEmpty())
        return SpoolPath(s.inputDir).shown();
    return s.hostLabel + QLatin1Char('/') + SpoolPath(serverFolder(s.inputDir)).shown();
}

QString InputLock::lockPath() const
{
    const AgentSettings& s = m_context.settings;
    if (s.ftpHost.isEmpty())
        return SpoolPath(s.inputDir).native();
    // The pattern is matched without regard to case, so its case makes no other input.
    const QByteArray key = (s.ftpHost + QLatin1Char('\n') + QString::number(s.ftpPort) + QLatin1Char('\n') +
                            serverFolder(s.inputDir) + QLatin1Char('\n') + s.filePattern.toLower())
                               .toUtf8();
    const QByteArray name = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32);
    return platform::lockFileFolder() + QStringLiteral("pellax-ftp-") + QString::fromLatin1(name) +
           QStringLiteral(".lock");
}

platform::ExclusiveLock::Outcome InputLock::tryLock()
{
    return m_context.settings.ftpHost.isEmpty() ? m_lock.tryFolder(lockPath()) : m_lock.tryFile(lockPath());
}

void InputLock::say(const QString& text)
{
    m_context.view.setStatus(text);
    Trace::message(text);
    m_context.messages.note(text);
    m_context.log.LogLine(text, true);
}

bool InputLock::mayPoll()
{
    using Outcome = platform::ExclusiveLock::Outcome;
    if (m_lock.held()) {
        if (m_lock.heldOn(lockPath()))
            return true;
        // The input folder (or the lock file) was removed, or moved away, and another stands
        // under its name: a second agent could lock that one and poll beside this one.
        m_lock.release();
        Trace::message(
            QStringLiteral("The input's lock is taken again: the folder or lock file under its name "
                           "is not the one locked"));
    }
    if (m_firstAttempt) {
        // A copy started by a restart (it carries the count on) finds the lock still held for
        // the moment the old copy needs to end: one attempt passes before it calls itself a
        // standby.
        m_firstAttempt = false;
        m_quietAttempts = m_context.settings.startCount > 0 ? 1 : 0;
    }
    switch (tryLock()) {
    case Outcome::Taken:
        if (m_standby) {
            m_standby = false;
            say(QStringLiteral("Pellax takes over polling ") + inputText());
        }
        return true;
    case Outcome::Unavailable:
        // Nothing to lock (yet): a folder that does not exist lists nothing either; a lock file
        // that cannot be made leaves the agent working without the guard.
        if (!m_saidUnlockable && !m_context.settings.ftpHost.isEmpty()) {
            m_saidUnlockable = true;
            Trace::warning(QStringLiteral("No lock on the input ") + inputText() +
                           QStringLiteral(": a second agent on it would not be noticed"));
        }
        return true;
    case Outcome::HeldByAnother:
        break;
    }
    if (!m_standby) {
        if (m_quietAttempts > 0) {
            --m_quietAttempts;
            return false;
        }
        m_standby = true;
        say(QStringLiteral("Another Pellax is polling ") + inputText() + QStringLiteral("; waiting"));
    }
    return false;
}
