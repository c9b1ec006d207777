#pragma once
#include "AgentContext.h"
#include "log/TroubleSeries.h"
#include "worker/BlockingWorker.h"

#include <QByteArray>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <memory>

// The print engine library: loaded by name at run time, entry points bound by name. Every
// engine call (load, bind, version, style, jobs, trace) runs on one dedicated engine thread,
// one at a time; the window thread waits for each call while it keeps handling events, so
// Timer_Tolvex ticks and the window repaints during a slow job.
class EngineBinding {
public:
    explicit EngineBinding(AgentContext& context);
    ~EngineBinding();

    // No-op with "-NOMODAL" or when a library is held. A negative result of the version or
    // style call is raised as EngineError.
    void loadTolvex();
    // Releases the library if held; engineLoaded() is left as it was (callers test both).
    // WithoutEvents while the agent is being torn down.
    void unloadTolvex(BlockingWorker::Wait wait = BlockingWorker::Wait::RunningEvents);

    bool engineLoaded() const { return m_engineLoaded; }

    // Why the last load gave no engine; None after one that worked.
    enum class LoadFailure { None, NotFound, NotAnEngine, NotLoadable };
    LoadFailure loadFailure() const { return m_loadFailure; }
    // The library that was found (NotAnEngine), or the loader's reason (NotLoadable).
    const QString& loadFailureDetail() const { return m_loadFailureDetail; }
    // The series of loads that gave no engine: the operator is told when it starts or its
    // reason changes, not on every job; the load that works again ends it with a log line.
    TroubleSeries& loadTrouble() { return m_loadTrouble; }
    bool handleHeld() const;
    const QString& engineVersion() const { return m_engineVersion; }
    bool vDebugAvailable() const { return m_vDebugAvailable; }
    void setVDebugAvailable(bool available) { m_vDebugAvailable = available; }

    // One job attempt. Returns the engine's status; a negative result raises EngineError,
    // and -12 (out of memory) raises OutOfMemoryError.
    int32_t printFileStat(const QByteArray& ansiPath);
    // Engine trace on (mode 1, file) or off (mode 0, empty); negative results raise.
    void vDebug(int32_t mode, const QByteArray& ansiPath);

    // Runs at engineTimeout ms; each tick writes " *time-out hh:mm:ss*" to the log. The
    // caller starts and stops it around a job attempt.
    QTimer& Timer_Tolvex();
    void Timer_TolvexTimer();

private:
    void readVersion();
    void releaseLibrary(BlockingWorker::Wait wait);
    void syncTimerInterval();

    AgentContext& m_context;
    std::unique_ptr<BlockingWorker> m_thread; // the engine thread
    struct Library;
    std::unique_ptr<Library> m_library;
    bool m_engineLoaded = false;
    LoadFailure m_loadFailure = LoadFailure::None;
    QString m_loadFailureDetail;
    TroubleSeries m_loadTrouble;
    QString m_engineVersion;
    bool m_versionRead = false;
    bool m_vDebugAvailable = false;
    bool m_loading = false;
    QTimer m_timerTolvex;
};
