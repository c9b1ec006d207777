#include "EngineThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>

struct EngineThread::Task {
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

EngineThread::EngineThread()
{
    m_thread.setObjectName(QStringLiteral("engine"));
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

EngineThread::~EngineThread()
{
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

void EngineThread::run(const std::function<void()>& call, bool pumpEvents)
{
    auto task = std::make_shared<Task>();
    task->call = call;

    // Events run only on the thread that owns the waker, where its wake-up arrives.
    const bool canPump =
        pumpEvents && QCoreApplication::instance() != nullptr && QThread::currentThread() == m_waker.thread();
    // Lives as long as this object, which outlives every call: the engine thread may post
    // to it even after the waiter has gone.
    QObject* waker = canPump ? &m_waker : nullptr;

    QMetaObject::invokeMethod(
        m_worker,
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

    if (canPump) {
        QEventLoop loop;
        while (!task->isDone())
            loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    task->waitUntilDone();
    if (task->failure)
        std::rethrow_exception(task->failure);
}
