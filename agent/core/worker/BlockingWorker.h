#pragma once
#include <QObject>
#include <QString>
#include <QThread>
#include <functional>

// A thread of its own on which calls run one at a time, in the order asked, while the asking
// thread waits for each. An exception thrown by a call is raised again in the asking thread.
// Made, used and destroyed on one (the window) thread.
class BlockingWorker {
public:
    // How the asking thread waits for a call.
    enum class Wait {
        // Window events, timers and signals keep running in a nested loop; a call asked by
        // one of them is served after the one being waited for.
        RunningEvents,
        // Nothing runs meanwhile: for destructors and teardown, where a nested loop would
        // reach objects that are going away.
        WithoutEvents,
    };

    explicit BlockingWorker(const QString& threadName);
    ~BlockingWorker();
    BlockingWorker(const BlockingWorker&) = delete;
    BlockingWorker& operator=(const BlockingWorker&) = delete;

    // Returns once the call has ended on the worker thread. Without a QCoreApplication, or on
    // another thread than the owner's, the wait runs no events whatever is asked.
    void run(const std::function<void()>& call, Wait wait);

    template <class Result> Result call(const std::function<Result()>& function, Wait wait)
    {
        Result result{};
        run([&] { result = function(); }, wait);
        return result;
    }

private:
    struct Task;
    QThread m_thread;
    QObject* m_context = nullptr; // lives on m_thread; the calls are queued to it
    QObject m_waker;              // lives on the owner's thread; wakes its wait when a call ends
};
