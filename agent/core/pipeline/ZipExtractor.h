#pragma once
#include <QList>
#include <QString>
#include <functional>

// Extracts a zip archive into a folder. Each entry's own name is checked before it is
// placed: absolute names, ".." steps, symbolic and hard links, special files and names that
// already exist are refused and reported; the rest of the archive is extracted. The
// archive is read through once before anything is written, so an archive that cannot be read
// leaves the folder untouched; an entry that cannot be written (a full disk) fails the whole
// run and takes away the files it placed. Never changes the working folder.
class ZipExtractor {
public:
    struct Refusal {
        QString entry;  // the name as the archive holds it
        QString reason; // why it was not extracted
    };
    struct Result {
        bool readable = false; // false: nothing was extracted, error says why
        QString error;         // not empty: the run failed and left no file of its own
        QList<Refusal> refused;
        int extracted = 0; // entries written, folders included
    };

    // pump runs between entries so that window events keep going during a long archive.
    explicit ZipExtractor(std::function<void()> pump = {}) : m_pump(std::move(pump)) {}

    // Both paths native; the folder must exist.
    Result extract(const QString& nativeArchive, const QString& nativeFolder) const;

private:
    QString check(const QString& nativeArchive) const;
    std::function<void()> m_pump;
};
