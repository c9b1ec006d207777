#pragma once
#include <QDateTime>
#include <QHash>
#include <QString>
#include <chrono>
#include <functional>

// Files that stay where they are pass after pass (in use, a name that is never taken, no
// engine to print with): their line is logged the first time, again when the file or the
// outcome changes, and at most once an hour while neither does. Window thread only.
class StuckFiles {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Whether a remembered file is still there (by default a look at the disk).
    using Exists = std::function<bool(const QString& native)>;
    static constexpr std::chrono::hours Reminder{1};

    explicit StuckFiles(Clock clock = {}, Exists exists = {});

    // What tells one version of a file from the next.
    struct Version {
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const Version&) const = default;
    };

    // The file stayed with this outcome (the text of its line after the number). True when
    // its line is to be logged.
    bool stayed(const QString& native, const Version& version, const QString& outcome);
    // The file went its way (handled, vanished, taken ahead): it is forgotten.
    void gone(const QString& native);
    int size() const { return int(m_files.size()); }

private:
    struct Entry {
        Version version;
        QString outcome;
        std::chrono::steady_clock::time_point logged;
    };
    // Entries of files that vanished without coming back to the pipeline.
    void forgetVanished();

    Clock m_clock;
    Exists m_exists;
    QHash<QString, Entry> m_files;
    qsizetype m_pruneAt; // the size at which the vanished are looked for next
};
