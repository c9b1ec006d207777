#pragma once
#include <QByteArray>
#include <QString>

// A path of a spool file or folder, built once where it enters the agent (the option walk,
// a folder listing, an FTP download, a zip entry). Holds the name as the file system's bytes,
// so that a name that is no valid text (a Latin-1 "é" from an old client) is handled like any
// other; the text for the window, the status, the log and the trace comes from shown().
// Either "\\" or "/" separates folders in what the operator or a server writes. A folder
// given by a setting keeps its trailing separator. Cheap to copy.
class SpoolPath {
public:
    SpoolPath() = default;
    explicit SpoolPath(const QString& text);
    // A path as the operating system gave it: nothing in it is turned.
    static SpoolPath fromNative(const QString& native);
    static SpoolPath fromBytes(const QByteArray& native);

    bool isEmpty() const { return m_bytes.isEmpty(); }

    // The file system's bytes: for the calls that must reach exactly this name.
    const QByteArray& bytes() const { return m_bytes; }
    // For the other calls on the operating system (through Qt); the same name unless the
    // bytes are no valid text in the locale's encoding.
    QString native() const;
    // True when native() names exactly these bytes: what a started program can be given,
    // since its arguments are text.
    bool isText() const;
    // For the window, the status, the log and the trace: control characters and bytes that
    // are no valid text escaped, so that a name never starts a line of its own.
    QString shown() const;

    // The last part, without its folder (the shown form).
    QString fileName() const;
    // The last part as the file system holds it (a backslash in it is part of the name).
    QString nativeName() const;
    QByteArray nameBytes() const;
    // The folder that holds it, without a trailing separator; empty for a bare name.
    SpoolPath folder() const;
    // The name inside this folder (the folder may or may not end with a separator); the name
    // is taken as the file system's, without turning separators.
    SpoolPath child(const QString& name) const;
    SpoolPath child(const QByteArray& nativeName) const;
    // The file of the same name inside another folder (backup and error copies).
    SpoolPath inFolder(const SpoolPath& folder) const;

    // True when the file name ends in the extension (".TLX"), letters in any case.
    bool hasExtension(const QString& extension) const;

    bool operator==(const SpoolPath& other) const = default;

private:
    QByteArray m_bytes;
};
