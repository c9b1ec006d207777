/*
 * Compares the device and inode in JOURNAL_STREAM with those of standard error.
 */
#include "platform/JournalStream.h"

#include <QByteArray>
#include <QList>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool standardErrorIsJournal()
{
    const QByteArray stream = qgetenv("JOURNAL_STREAM");
    const QList<QByteArray> parts = stream.split(':');
    // An unset variable gives one empty part and ends here; "8:1234" gives device 8 and inode
    // 1234, both read as decimal.
    if (parts.size() != 2)
        return false;
    bool deviceOk = false;
    bool inodeOk = false;
    const qulonglong device = parts[0].toULongLong(&deviceOk);
    const qulonglong inode = parts[1].toULongLong(&inodeOk);
    struct stat st {};
    if (!deviceOk || !inodeOk || ::fstat(STDERR_FILENO, &st) != 0)
        return false;
    return qulonglong(st.st_dev) == device && qulonglong(st.st_ino) == inode;
}

} // namespace platform
