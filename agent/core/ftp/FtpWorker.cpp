#include "FtpWorker.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

struct FtpWorker::Task {
    std::function<void()> operation;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::exception_ptr failure;

    bool isDone()
    {
        std::lock_guard lock(mutex);
        return done;
    }
    void waitUntilDone()
    {
        std::unique_lock lock(mutex);
        finished.wait(lock, [this] { return done; });
    }
};

FtpWorker::FtpWorker()
{
    m_thread.setObjectName(QStringLiteral("ftp"));
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    m_thread.start();
}

FtpWorker::~FtpWorker()
{
    m_thread.quit();
    m_thread.wait();
    delete m_context;
}

void FtpWorker::run(const std::function<void()>& operation)
{
    auto task = std::make_shared<Task>();
    task->operation = operation;

    QEventLoop loop;
    QEventLoop* waiting = QCoreApplication::instance() ? &loop : nullptr;

    QMetaObject::invokeMethod(
        m_context,
        [task, waiting] {
            try {
                task->operation();
            } catch (...) {
                task->failure = std::current_exception();
            }
            // Posted before "done" is set: the waiter does not leave run() before it sees
            // "done", so the loop still exists when the quit arrives.
            if (waiting)
                QMetaObject::invokeMethod(waiting, &QEventLoop::quit, Qt::QueuedConnection);
            std::lock_guard lock(task->mutex);
            task->done = true;
            task->finished.notify_all();
        },
        Qt::QueuedConnection);

    if (waiting && !task->isDone())
        loop.exec();
    // The nested loop may end early when the application quits: then wait without events.
    task->waitUntilDone();
    if (task->failure)
        std::rethrow_exception(task->failure);
}
