#pragma once
#include "log/TroubleSeries.h"
#include <QString>

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

class QFile;

// The operator's session log: 8-bit text in the locale's encoding, CR LF line ends, opened
// and closed by every write so that it is complete on disk between writes. Within a burst
// (a file's handling) writes made back to back share one open; it is closed as soon as the
// agent waits. A file that cannot be opened or written loses that write and the next write
// tries again; the operator is told once when writing starts to fail and once when it works
// again (troubleNotice).
class SessionLog {
public:
    explicit SessionLog(QString logFile = {});
    ~SessionLog();

    void setLogFile(const QString& logFile);
    const QString& logFile() const { return m_logFile; }

    void OpenLog(bool stamp);
    void LogLine(const QString& text, bool stamp);
    void LogText(const QString& text, bool stamp);
    void CloseLog();
    bool logOpen() const { return m_logOpen; }

    // A stamped line about the agent itself (a close requested or cancelled), which may arrive
    // while a file's line is still being written (window events run during a job). It never
    // splits that line: it is held, with the stamp of its moment, until the line ends.
    void LogAside(const QString& text);
    // The last write left its line open for more fragments.
    bool lineOpen() const { return m_lineOpen; }

    // A file's line whose fate is known only at its end (a file that stays, in use or never
    // taken, is logged only now and then): from holdLine() on, every write is kept in memory
    // until releaseLine() writes it, and what follows, to the file, or dropLine() forgets it.
    // Lines aside wait until then and are written either way.
    void holdLine();
    void releaseLine();
    void dropLine();
    bool holdingLine() const { return m_holding; }
    // What was written since holdLine(), stamps included.
    const QString& heldText() const { return m_heldText; }

    // A burst: from beginBurst() to the matching endBurst() the file stays open between writes
    // while the agent works without a pause, since every write bypasses any buffer and is in
    // the file at once. Each wait closes it: pause(), and any wait of this thread's event loop
    // (the engine, a server, a program), so the next write opens the file by its name again
    // (a rotated log is followed) and no descriptor is held while the agent waits. A write
    // that fails closes it at once, as outside a burst.
    void beginBurst();
    void endBurst();
    // The agent is about to wait: the file is closed, unless an OpenLog block is under way.
    void pause();
    // Holds a burst for its own life.
    class Burst {
    public:
        explicit Burst(SessionLog& log) : m_log(log) { m_log.beginBurst(); }
        ~Burst() { m_log.endBurst(); }
        Burst(const Burst&) = delete;
        Burst& operator=(const Burst&) = delete;

    private:
        SessionLog& m_log;
    };
    // The file is open now (inside a block or kept by a burst).
    bool fileOpen() const { return m_file != nullptr; }

    // Writes inside an OpenLog/CloseLog block; nothing when the log is not open.
    void write(const QString& text);
    void writeLine(const QString& text);

    // Failures of a write or a close after a successful open (full disk, removed folder).
    int writeFailures() const { return m_writeFailures; }

    // Receives the line that says the log stopped being written, and the one that says it is
    // written again; the agent hands it to the operator's notes (standard error).
    void setTroubleNotice(std::function<void(const QString&)> notice) { m_troubleNotice = std::move(notice); }

    // The start-up header; a "-PASS=" word is shown as "-PASS=" and eight asterisks.
    void writeHeader(const QStringList& words);

    static QString stamp();
    static QString dots();

private:
    QString m_logFile;
    std::unique_ptr<QFile> m_file;
    bool m_logOpen = false;
    bool m_lineOpen = false;
    QStringList m_heldLines; // whole lines, stamp included, waiting for the open line's end
    bool m_holding = false;
    bool m_lineOpenBeforeHold = false;
    QString m_heldText;
    int m_writeFailures = 0;
    QString m_failure; // why the current open-write-close went wrong, empty while it goes well
    TroubleSeries m_trouble;
    std::function<void(const QString&)> m_troubleNotice;
    int m_bursts = 0;
    QMetaObject::Connection m_waitWatch; // this thread's event loop about to wait

    void closeFile();

    void writeAsides();
    void failedWith(const QString& reason);
    void troubleEnded();
};
