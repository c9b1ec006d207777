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

EngineThread::EngineThread() : m_running(std::make_shared<std::atomic<int>>(0))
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

bool EngineThread::busy() const
{
    return m_running->load() > 0;
}

void EngineThread::run(const std::function<void()>& call, bool pumpEvents)
{
    auto task = std::make_shared<Task>();
    task->call = call;

    const bool canPump = pumpEvents && QCoreApplication::instance() != nullptr;
    QEventLoop loop;
    QEventLoop* waiting = canPump ? &loop : nullptr;
    auto running = m_running;

    QMetaObject::invokeMethod(
        m_worker,
        [task, waiting, running] {
            running->fetch_add(1);
            try {
                task->call();
            } catch (...) {
                task->failure = std::current_exception();
            }
            running->fetch_sub(1);
            // Posted before "done" is set: the waiter keeps the loop alive until it sees
            // "done", so the loop still exists when this event is posted.
            if (waiting)
                QMetaObject::invokeMethod(waiting, &QEventLoop::quit, Qt::QueuedConnection);
            std::lock_guard lock(task->mutex);
            task->done = true;
            task->finished.notify_all();
        },
        Qt::QueuedConnection);

    if (waiting && !task->isDone())
        loop.exec();
    // The nested loop may also end early (the application quits): then wait without events.
    task->waitUntilDone();
    if (task->failure)
        std::rethrow_exception(task->failure);
}
