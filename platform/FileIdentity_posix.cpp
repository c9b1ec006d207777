#include "platform/FileIdentity.h"

#include <QFile>
#include <sys/stat.h>

namespace platform {

std::optional<FileIdentity> fileIdentity(const QString& nativePath)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(nativePath).constData(), &st) != 0)
        return std::nullopt;
    FileIdentity identity;
    identity.device = uint64_t(st.st_dev);
    identity.inode = uint64_t(st.st_ino);
    identity.size = int64_t(st.st_size);
    identity.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    identity.changedNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return identity;
}

} // namespace platform
