#pragma once
#include <QThread>
#include <functional>

// The one thread on which every FTP operation runs, one at a time. The asking (window)
// thread waits for each operation in a nested event loop, so the window stays live while
// the server is slow. An exception thrown by the operation is raised again in the asking
// thread.
class FtpWorker {
public:
    FtpWorker();
    ~FtpWorker();
    FtpWorker(const FtpWorker&) = delete;
    FtpWorker& operator=(const FtpWorker&) = delete;

    void run(const std::function<void()>& operation);

private:
    struct Task;
    QThread m_thread;
    QObject* m_context = nullptr; // lives on m_thread; operations are queued to it
};
