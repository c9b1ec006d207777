#pragma once
#include <QString>

// A lasting trouble (a log that cannot be written, a missing folder, an engine that does not
// load) said once when it starts, again when its kind changes, and once when it ends, instead
// of on every attempt. Window thread only.
class TroubleSeries {
public:
    // A failed attempt: true when it is news (the first failure, or another kind than the last).
    bool failed(const QString& kind = {});
    // A working attempt: true when it ends a series of failures.
    bool recovered();
    bool failing() const { return m_failing; }

private:
    bool m_failing = false;
    QString m_kind;
};
