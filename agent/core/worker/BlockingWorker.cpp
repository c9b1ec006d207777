#include "worker/BlockingWorker.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

struct BlockingWorker::Task {
    std::function<void()> call;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::exception_ptr failure;

    void waitUntilDone()
    {
        std::unique_lock lock(mutex);
        finished.wait(lock, [this] { return done; });
    }
    bool isDone()
    {
        std::lock_guard lock(mutex);
        return done;
    }
};

BlockingWorker::BlockingWorker(const QString& threadName)
{
    m_thread.setObjectName(threadName);
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    m_thread.start();
}

BlockingWorker::~BlockingWorker()
{
    m_thread.quit();
    m_thread.wait();
    delete m_context;
}

void BlockingWorker::run(const std::function<void()>& call, Wait wait)
{
    auto task = std::make_shared<Task>();
    task->call = call;

    // Events run only on the thread that owns the waker, where its wake-up arrives.
    const bool pump = wait == Wait::RunningEvents && QCoreApplication::instance() != nullptr &&
                      QThread::currentThread() == m_waker.thread();
    // Lives as long as this object, which outlives every call: the worker thread may post
    // to it even after the waiter has gone.
    QObject* waker = pump ? &m_waker : nullptr;

    QMetaObject::invokeMethod(
        m_context,
        [task, waker] {
            try {
                task->call();
            } catch (...) {
                task->failure = std::current_exception();
            }
            {
                std::lock_guard lock(task->mutex);
                task->done = true;
                task->finished.notify_all();
            }
            // Set before the wake-up, so the woken waiter sees the call done.
            if (waker)
                QMetaObject::invokeMethod(
                    waker, [] {}, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);

    if (pump) {
        // Not QEventLoop::exec(): an application quit would end it early, and a wait nested in
        // another one would end the outer wait's loop.
        QEventLoop loop;
        while (!task->isDone())
            loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    task->waitUntilDone();
    if (task->failure)
        std::rethrow_exception(task->failure);
}
