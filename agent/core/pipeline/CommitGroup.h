#pragma once
#include "platform/DiskFlush.h"

#include <QString>
#include <chrono>
#include <functional>
#include <vector>

// Group commit of finished jobs: a job's source (the file in the drop folder, the server's copy
// in FTP mode) goes only once its backup or error copy and the folder entry naming it are on the
// disk. The copies of a group share one flush; the group closes when it holds MaxFiles jobs or
// its first job started MaxAge ago (a slow engine makes groups of one), and at once at a pass
// end, a close, a restart or an error. After a crash only the jobs of the open group are
// handled again. Where no copy waits for the disk a source goes at once. Window thread only.
class CommitGroup {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr int MaxFiles = 100;
    static constexpr std::chrono::milliseconds MaxAge{50};

    explicit CommitGroup(Clock clock = {});

    // Where the copies of the job in hand are kept for the group's flush.
    platform::DiskFlush& copies() { return m_flush; }
    // A job begins: the group's age counts from its first job's start.
    void jobStarts();
    // What removes a finished job's source; it runs once the group's copies are on the disk,
    // at once when none wait.
    void afterFlush(std::function<void()> removeSource);
    // Full or old enough: closed now.
    void closeIfDue();
    // The flush, then every source in the order the jobs finished. A failed flush keeps the
    // sources (they are handled again) and is said in the session log by the caller's notice.
    // A source step that throws ends the close after the others ran; the first error is
    // thrown on.
    void close();
    bool open() const { return !m_sources.empty() || !m_flush.empty(); }
    int jobs() const { return int(m_sources.size()); }

    // Told once per failed flush, with the reason and the number of jobs kept.
    void setFlushFailedNotice(std::function<void(const QString&, int)> notice)
    {
        m_notice = std::move(notice);
    }

private:
    Clock m_clock;
    platform::DiskFlush m_flush;
    std::vector<std::function<void()>> m_sources;
    std::chrono::steady_clock::time_point m_jobStarted;
    std::chrono::steady_clock::time_point m_openedAt;
    std::function<void(const QString&, int)> m_notice;
};
