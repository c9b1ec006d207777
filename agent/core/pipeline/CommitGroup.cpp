/*
 * Queues the callbacks that remove sources and runs them after one flush of the copies. jobStarts
 * must come before afterFlush, which takes the group's age from it.
 */
#include "pipeline/CommitGroup.h"

#include <exception>
#include <utility>

CommitGroup::CommitGroup(Clock clock) : m_clock(std::move(clock))
{
    if (!m_clock)
        m_clock = [] { return std::chrono::steady_clock::now(); };
}

void CommitGroup::jobStarts()
{
    m_jobStarted = m_clock();
}

void CommitGroup::afterFlush(std::function<void()> removeSource)
{
    if (!open()) {
        removeSource();
        return;
    }
    // With a first job that ran 60 ms, the 50 ms MaxAge is already over and a closeIfDue right
    // after it closes the group.
    if (m_sources.empty())
        m_openedAt = m_jobStarted;
    m_sources.push_back(std::move(removeSource));
}

void CommitGroup::closeIfDue()
{
    if (!m_sources.empty() && (jobs() >= MaxFiles || m_clock() - m_openedAt >= MaxAge))
        close();
}

void CommitGroup::close()
{
    if (!open())
        return;
    // Emptied before the flush, so no callback stays queued to run again when the flush fails or
    // one throws.
    std::vector<std::function<void()>> sources = std::exchange(m_sources, {});
    if (!m_flush.flush()) {
        // The copies may not be on the disk: the sources stay, and the jobs come again.
        if (m_notice)
            m_notice(m_flush.reason(), int(sources.size()));
        return;
    }
    std::exception_ptr first;
    for (const std::function<void()>& remove : sources) {
        try {
            remove();
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}
