#pragma once
#include <QtGlobal>

// What one download brought: its bytes and, for a text transfer, how many CR LF pairs they
// hold. A text transfer may turn each bare line end of the stored file into CR LF on the way,
// so the file on the server held between `bytes - lineEndPairs` and `bytes` bytes.
struct FtpDownload {
    qint64 bytes = 0;
    qint64 lineEndPairs = 0;
};
