#pragma once
#include <QByteArray>
#include <QStringList>
#include <cstddef>

// Collects the names of a name listing (NLST) as the data connection delivers them: one name
// a line, CR LF or LF ended, UTF-8. Empty lines are left out, and so is a line too long to
// be a file name, so a hostile server cannot grow one entry without bound.
class FtpNameListing {
public:
    static constexpr std::size_t MaxNameBytes = 4096;

    void feed(const char* data, std::size_t size);
    // The names so far, the last line included even without its line end.
    QStringList finish();

private:
    void endLine();

    QStringList m_names;
    QByteArray m_line;
    bool m_overlong = false;
};
