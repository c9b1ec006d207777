#pragma once
#include "FtpNameListing.h"
#include "RemoteFacts.h"

#include <QHash>
#include <QString>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

// What a server states about its files in its machine listing (MLSD, and the entry of an MLST
// reply): one entry a line, "fact=value;fact=value; name". Only plain files that state their
// size are kept, with their modification time where given; folders, links and entries without
// a size are left out, so that their facts are asked the classic way. Lines and the listing
// are bounded as in the name listing.
class FtpMachineListing {
public:
    void feed(const char* data, std::size_t size) { m_lines.feed(data, size); }
    bool tooLong() const { return m_lines.tooLong(); }
    // The files of the listing by name.
    QHash<QString, RemoteFacts> finish();

    // One entry: the file's name and facts, or nothing for anything but a sized plain file.
    static std::optional<std::pair<QString, RemoteFacts>> entry(const QString& line);
    // The entry of an MLST reply (its lines as Poco joins them, "\n"-separated), whatever
    // name the server gives the path.
    static std::optional<RemoteFacts> singleEntry(const std::string& reply);
    // True when a FEAT reply offers MLST with the size and modify facts switched on.
    static bool offeredIn(const std::string& featReply);

private:
    FtpNameListing m_lines;
};
