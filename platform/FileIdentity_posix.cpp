/*
 * Turns what stat reports for a name or an open descriptor into a FileIdentity, a snapshot that
 * sameContent and untouched compare with one taken at another time.
 */
#include "platform/FileIdentity.h"

#include <QFile>
#include <sys/stat.h>

namespace platform {

namespace {

FileIdentity identityFrom(const struct stat& st)
{
    FileIdentity identity;
    identity.device = uint64_t(st.st_dev);
    identity.inode = uint64_t(st.st_ino);
    identity.size = int64_t(st.st_size);
    // Seconds are widened to 64 bits before multiplying, so 3 s and 5 ns become 3000000005 without
    // overflowing a narrower type.
    identity.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    identity.changedNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return identity;
}

} // namespace

std::optional<FileIdentity> fileIdentity(const QString& nativePath)
{
    return fileIdentity(QFile::encodeName(nativePath));
}

std::optional<FileIdentity> fileIdentity(const QByteArray& nativePath)
{
    struct stat st {};
    // A link whose target is gone still gives an identity here, its own; any lstat failure, not
    // only a missing name, gives an empty result.
    if (::lstat(nativePath.constData(), &st) != 0)
        return std::nullopt;
    return identityFrom(st);
}

std::optional<FileIdentity> targetIdentity(const QString& nativePath)
{
    return targetIdentity(QFile::encodeName(nativePath));
}

std::optional<FileIdentity> targetIdentity(const QByteArray& nativePath)
{
    struct stat st {};
    if (::stat(nativePath.constData(), &st) != 0)
        return std::nullopt;
    return identityFrom(st);
}

std::optional<FileIdentity> descriptorIdentity(int descriptor)
{
    struct stat st {};
    if (::fstat(descriptor, &st) != 0)
        return std::nullopt;
    return identityFrom(st);
}

bool sameContent(const FileIdentity& a, const FileIdentity& b)
{
    return a.device == b.device && a.inode == b.inode && a.size == b.size && a.modifiedNs == b.modifiedNs;
}

bool untouched(const FileIdentity& a, const FileIdentity& b)
{
    // With sameContent this covers all five fields, as operator== does; a field added later would
    // enter operator== by itself, but not this.
    return sameContent(a, b) && a.changedNs == b.changedNs;
}

} // namespace platform
