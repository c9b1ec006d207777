#pragma once
#include "TransferFloor.h"

#include <QString>
#include <chrono>
#include <cstddef>
#include <istream>

// Reads a transfer's data connection as istream::read would, a buffer at a time, but looks
// at the transfer's pace after every receive from the socket: a server that trickles its data
// fails the read with FtpSocketError (a lost connection) once it falls below the floor, while
// a socket time-out or failure still raises from the stream as before. Worker thread only.
class FtpDataReader {
public:
    // operation: the name the failure starts with ("List", "Get").
    FtpDataReader(std::istream& in, std::chrono::milliseconds window, QString operation);

    // Fills buffer up to size bytes; fewer only at the end of the data, 0 once it has ended.
    std::size_t read(char* buffer, std::size_t size);

private:
    std::streambuf& m_data;
    TransferFloor m_floor;
    QString m_operation;
};
