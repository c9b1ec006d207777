#pragma once
#include <QObject>
#include <QString>
#include <QThread>
#include <chrono>
#include <functional>
#include <memory>

// A thread of its own on which calls run one at a time, in the order asked, while the asking
// thread waits for each. An exception thrown by a call is raised again in the asking thread.
// Made, used and destroyed on one (the window) thread.
class BlockingWorker {
    struct Task;

public:
    // How the asking thread waits for a call.
    enum class Wait {
        // Window events, timers and signals keep running in a nested loop once the call has
        // taken longer than the quick wait; a call asked by one of them is served after the
        // one being waited for.
        RunningEvents,
        // Nothing runs meanwhile: for destructors and teardown, where a nested loop would
        // reach objects that are going away.
        WithoutEvents,
    };

    // A RunningEvents wait first looks out for the end of the call this long, without events:
    // a fast engine answers in tens of microseconds, less than a round of the event loop costs.
    // Window events wait that long at most; a slower call costs that much processor time more.
    static constexpr std::chrono::microseconds DefaultQuickWait{300};

    explicit BlockingWorker(const QString& threadName);
    ~BlockingWorker();
    BlockingWorker(const BlockingWorker&) = delete;
    BlockingWorker& operator=(const BlockingWorker&) = delete;

    // Returns once the call has ended on the worker thread. Without a QCoreApplication, or on
    // another thread than the owner's, the wait runs no events whatever is asked.
    void run(const std::function<void()>& call, Wait wait);

    // A call asked without waiting: the asking thread goes on with other work while it runs.
    class Started {
    public:
        bool asked() const { return m_task != nullptr; }
        // True once the call has ended on the worker thread (it still needs its finish()).
        bool done() const;

    private:
        friend class BlockingWorker;
        std::shared_ptr<Task> m_task;
    };
    Started start(std::function<void()> call);
    // Returns once a started call has ended, and raises its failure; the handle is spent.
    // Calls asked after it are served after it, whether it was finished or not.
    void finish(Started& started, Wait wait);

    template <class Result> Result call(const std::function<Result()>& function, Wait wait)
    {
        Result result{};
        run([&] { result = function(); }, wait);
        return result;
    }

    // How long a RunningEvents wait blocks before it runs events.
    void setQuickWait(std::chrono::microseconds wait) { m_quickWait = wait; }
    // RunningEvents waits that went on into a nested event loop, since construction.
    int eventLoopWaits() const { return m_eventLoopWaits; }

private:
    struct Queue;
    // False when the call ended meanwhile; else the worker will wake the loop at its end.
    bool enterEventLoop(Task& task);
    std::unique_ptr<Queue> m_queue;    // shared with the worker thread
    std::unique_ptr<QThread> m_thread; // serves m_queue until it is stopped
    QObject m_waker;                   // lives on the owner's thread; wakes its loop when a call ends
    std::chrono::microseconds m_quickWait = DefaultQuickWait;
    int m_eventLoopWaits = 0;
};
