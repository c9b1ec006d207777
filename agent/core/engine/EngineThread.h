#pragma once
#include <QThread>
#include <functional>
#include <memory>

// One dedicated thread for the print engine: each call runs there, one at a time, in the
// order asked. The asking (window) thread waits for each call in a nested event loop, so its
// timers and window events keep running while the engine works. An exception thrown by the
// call is raised again in the asking thread.
class EngineThread {
public:
    EngineThread();
    ~EngineThread();
    EngineThread(const EngineThread&) = delete;
    EngineThread& operator=(const EngineThread&) = delete;

    // pumpEvents off: wait without running events (used while the owner is being torn down).
    void run(const std::function<void()>& call, bool pumpEvents = true);

    template <class Result> Result call(const std::function<Result()>& function)
    {
        Result result{};
        run([&] { result = function(); });
        return result;
    }

private:
    struct Task;
    QThread m_thread;
    QObject* m_worker = nullptr; // lives on m_thread; the calls are queued to it
    QObject m_waker;             // lives on the asking thread; wakes its wait when a call ends
};
