#include "pipeline/StuckFiles.h"

#include <QFileInfo>

namespace {
// Past this many remembered files, those no longer there are forgotten.
constexpr int PruneAbove = 512;
} // namespace

StuckFiles::StuckFiles(Clock clock) : m_clock(std::move(clock))
{
    if (!m_clock)
        m_clock = [] { return std::chrono::steady_clock::now(); };
}

bool StuckFiles::stayed(const QString& native, const Version& version, const QString& outcome)
{
    const auto now = m_clock();
    const auto known = m_files.find(native);
    if (known != m_files.end() && known->version == version && known->outcome == outcome &&
        now - known->logged < Reminder)
        return false;
    if (known == m_files.end() && m_files.size() >= PruneAbove)
        forgetVanished();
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
        if (QFileInfo::exists(it.key()))
            ++it;
        else
            it = m_files.erase(it);
    }
}
