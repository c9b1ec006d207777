#include "worker/BlockingWorker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

struct BlockingWorker::Task {
    std::function<void()> call;
    std::exception_ptr failure;
    // Written under Queue::mutex; read without it while the waiter looks out for the end.
    std::atomic<bool> done = false;
    // The waiter has gone on into its event loop and needs a wake-up there (Queue::mutex).
    bool waiterPumping = false;
};

// The calls asked and not yet taken. A plain queue rather than the thread's event loop: the
// worker wakes on one condition variable, with no event to allocate and dispatch per call.
struct BlockingWorker::Queue {
    std::mutex mutex;
    std::condition_variable asked;    // a task was queued, or the worker is to stop
    std::condition_variable finished; // a task is done
    std::deque<std::shared_ptr<Task>> tasks;
    bool stopping = false;

    void serve(QObject* waker)
    {
        std::unique_lock lock(mutex);
        for (;;) {
            asked.wait(lock, [this] { return stopping || !tasks.empty(); });
            // Whatever was asked before the stop is still served: its waiter returns.
            if (tasks.empty())
                return;
            const std::shared_ptr<Task> task = std::move(tasks.front());
            tasks.pop_front();
            lock.unlock();
            try {
                task->call();
            } catch (...) {
                task->failure = std::current_exception();
            }
            lock.lock();
            task->done.store(true, std::memory_order_release);
            finished.notify_all();
            // Only a waiter in its event loop needs the event; one still in its quick wait
            // has seen the notification, and an unneeded event would cost the loop a round.
            if (task->waiterPumping)
                QMetaObject::invokeMethod(
                    waker, [] {}, Qt::QueuedConnection);
        }
    }
};

BlockingWorker::BlockingWorker(const QString& threadName) : m_queue(std::make_unique<Queue>())
{
    // The waker lives as long as this object, which outlives the thread: the worker may post
    // to it even after the waiter has gone.
    m_thread.reset(QThread::create([queue = m_queue.get(), waker = &m_waker] { queue->serve(waker); }));
    m_thread->setObjectName(threadName);
    m_thread->start();
}

BlockingWorker::~BlockingWorker()
{
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->stopping = true;
    }
    m_queue->asked.notify_all();
    m_thread->wait();
}

void BlockingWorker::run(const std::function<void()>& call, Wait wait)
{
    Started started = start(call);
    finish(started, wait);
}

BlockingWorker::Started BlockingWorker::start(std::function<void()> call)
{
    Started started;
    started.m_task = std::make_shared<Task>();
    started.m_task->call = std::move(call);
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->tasks.push_back(started.m_task);
    }
    m_queue->asked.notify_one();
    return started;
}

bool BlockingWorker::Started::done() const
{
    return m_task && m_task->done.load(std::memory_order_acquire);
}

void BlockingWorker::finish(Started& started, Wait wait)
{
    const std::shared_ptr<Task> task = std::move(started.m_task);
    if (!task)
        return;

    // Events run only on the thread that owns the waker, where its wake-up arrives.
    const bool pump = wait == Wait::RunningEvents && QCoreApplication::instance() != nullptr &&
                      QThread::currentThread() == m_waker.thread();

    const auto isDone = [&task] { return task->done.load(std::memory_order_acquire); };

    if (pump) {
        // A quick call is looked out for rather than slept on: a sleep with a time limit costs
        // more here than the call, and the event loop's wait is one. Others that want this
        // processor get it meanwhile.
        QElapsedTimer quick;
        quick.start();
        while (!isDone() && quick.nsecsElapsed() < m_quickWait.count() * 1000)
            QThread::yieldCurrentThread();
    }
    if (pump && !isDone() && enterEventLoop(*task)) {
        ++m_eventLoopWaits;
        // Not QEventLoop::exec(): an application quit would end it early, and a wait nested in
        // another one would end the outer wait's loop.
        QEventLoop loop;
        while (!isDone())
            loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    {
        // Also where the call is seen done: the worker has let go of the task only once the
        // lock is free.
        std::unique_lock lock(m_queue->mutex);
        m_queue->finished.wait(lock, isDone);
    }
    if (task->failure)
        std::rethrow_exception(task->failure);
}

bool BlockingWorker::enterEventLoop(Task& task)
{
    // Under the lock the worker marks the call done in: either it sees the waiter in the loop
    // and wakes it, or the waiter sees the call done and stays out.
    std::lock_guard lock(m_queue->mutex);
    task.waiterPumping = !task.done.load(std::memory_order_relaxed);
    return task.waiterPumping;
}
