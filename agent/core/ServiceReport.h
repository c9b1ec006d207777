#pragma once
#include <QObject>
#include <QString>
#include <QTimer>

// What the service manager hears of the agent: ready once start-up is over, the status line
// as it changes, stopping once the close is agreed, and a watchdog ping from the window
// thread for as long as its events run. Silent where no manager listens. Window thread only.
class ServiceReport : public QObject {
    Q_OBJECT
public:
    void statusChanged(const QString& status);
    void startUpDone();
    void stopping();

    // The ping interval in use; 0 when the manager keeps no watchdog.
    int watchdogIntervalMs() const { return m_watchdog.isActive() ? m_watchdog.interval() : 0; }

private:
    QString m_status;
    QTimer m_watchdog;
    bool m_ready = false;
    bool m_stopping = false;
};
