#include "pipeline/StuckFiles.h"

#include <QFileInfo>
#include <algorithm>

namespace {
// Past this many remembered files, those no longer there are forgotten.
constexpr int PruneAbove = 512;
} // namespace

StuckFiles::StuckFiles(Clock clock, Exists exists)
    : m_clock(std::move(clock)), m_exists(std::move(exists)), m_pruneAt(PruneAbove)
{
    if (!m_clock)
        m_clock = [] { return std::chrono::steady_clock::now(); };
    if (!m_exists)
        m_exists = [](const QString& native) { return QFileInfo::exists(native); };
}

bool StuckFiles::stayed(const QString& native, const Version& version, const QString& outcome)
{
    const auto now = m_clock();
    const auto known = m_files.find(native);
    if (known != m_files.end() && known->version == version && known->outcome == outcome &&
        now - known->logged < Reminder)
        return false;
    if (known == m_files.end() && m_files.size() >= m_pruneAt) {
        forgetVanished();
        // Looked for again only once as many more are remembered: a folder of many thousand
        // names that stay (a writer's flood of names never taken) costs a look per name, not
        // a look at every remembered one per name, which held the first pass for hours.
        m_pruneAt = std::max<qsizetype>(PruneAbove, 2 * m_files.size());
    }
    m_files.insert(native, Entry{version, outcome, now});
    return true;
}

void StuckFiles::gone(const QString& native)
{
    m_files.remove(native);
}

void StuckFiles::forgetVanished()
{
    for (auto it = m_files.begin(); it != m_files.end();) {
        if (m_exists(it.key()))
            ++it;
        else
            it = m_files.erase(it);
    }
}
