#pragma once
#include <QByteArray>
#include <QStringList>
#include <cstddef>

// Collects the names of a name listing (NLST) as the data connection delivers them: one name
// a line, CR LF or LF ended, UTF-8. Empty lines are left out, and so is a line too long to
// be a file name, so a hostile server cannot grow one entry without bound. A listing longer
// than any drop folder's is not a listing but a server that sends without end: past the bound
// nothing more is kept, and the reader gives up on it.
class FtpNameListing {
public:
    static constexpr std::size_t MaxNameBytes = 4096;
    static constexpr std::size_t MaxListingBytes = 64 * 1024 * 1024;

    void feed(const char* data, std::size_t size);
    // True once the listing has gone past its bound.
    bool tooLong() const { return m_bytes > MaxListingBytes; }
    // The names so far, the last line included even without its line end.
    QStringList finish();

private:
    void endLine();

    QStringList m_names;
    QByteArray m_line;
    bool m_overlong = false;
    std::size_t m_bytes = 0;
};
