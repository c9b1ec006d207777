#pragma once
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace platform {

// Bytes that this process hands to a program it starts (the agent's new copy), in a sealed
// memory file: nothing is written to a disk, no name is left behind, and neither side can
// change the bytes once sealed. The descriptor is closed at every program start, except for
// the starts made while an InheritedBytes of it is held. Closed when the object goes.
class SealedBytes {
public:
    explicit SealedBytes(const QByteArray& bytes);
    ~SealedBytes();
    SealedBytes(const SealedBytes&) = delete;
    SealedBytes& operator=(const SealedBytes&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }
    // The system's reason when the file could not be made.
    const QString& error() const { return m_error; }

private:
    int m_fd = -1;
    QString m_error;
};

// While it lives, the programs that this thread starts inherit the sealed file's descriptor.
// Held only around the one start it is meant for: the agent starts programs from its window
// thread alone, so no other start can come in between.
class InheritedBytes {
public:
    explicit InheritedBytes(const SealedBytes& bytes);
    ~InheritedBytes();
    InheritedBytes(const InheritedBytes&) = delete;
    InheritedBytes& operator=(const InheritedBytes&) = delete;

private:
    int m_fd;
};

// What the process that started this one handed over.
struct HandedBytes {
    bool offered = false;            // the variable was set
    std::optional<QByteArray> bytes; // the bytes, when the descriptor held what a starter hands
    QString problem;                 // why they were not taken, when offered
};

// Takes the bytes from the descriptor that the environment variable names, and removes the
// variable from this process's environment, so that no program this one starts sees it. Only
// a sealed memory file (never a standard stream) of at most maxBytes is read; it is closed
// then. A descriptor that holds anything else is left alone: it is none of ours.
HandedBytes takeHandedBytes(const char* variable, qint64 maxBytes);

} // namespace platform
