/*
 * Reads the named variables when built and writes them back when destroyed, so a test can change
 * them freely in between.
 */
#pragma once
#include <QByteArray>
#include <QList>
#include <utility>

// Restores the named environment variables when a test ends.
class EnvironmentGuard {
public:
    explicit EnvironmentGuard(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            m_saved.append({name, {qEnvironmentVariableIsSet(name), qgetenv(name)}});
    }
    ~EnvironmentGuard()
    {
        for (const auto& [name, value] : m_saved) {
            if (value.first)
                qputenv(name, value.second);
            else
                qunsetenv(name);
        }
    }

private:
    // The bool tells an unset variable from an empty one.
    QList<std::pair<const char*, std::pair<bool, QByteArray>>> m_saved;
};
