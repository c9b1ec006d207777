#pragma once
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <functional>

// Waits for the real processes a test started: a generous deadline guards against a hang and
// is never a measure.
inline bool waitFor(const std::function<bool()>& condition, int ms = 90000)
{
    const QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        QThread::msleep(25);
    }
    return true;
}

// A process that has not ended (a zombie has ended).
inline bool alive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.size() > close + 2 && text.at(close + 2) != 'Z';
}
