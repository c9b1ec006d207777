#include "polling/ArrivalWake.h"

#include "log/Trace.h"

void ArrivalWake::listen(platform::FolderWatch* watch)
{
    stopListening();
    m_notifier.reset();
    m_watch = watch;
    if (!m_watch || !m_watch->active())
        return;
    m_notifier = std::make_unique<QSocketNotifier>(m_watch->descriptor(), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { readWatch(); });
}

void ArrivalWake::stopListening()
{
    // Also called from the notifier's own signal, so it is switched off, not destroyed.
    if (m_notifier)
        m_notifier->setEnabled(false);
    m_watch = nullptr;
}

bool ArrivalWake::takeArrivals()
{
    if (!m_watch)
        return false;
    const bool arrived = m_watch->takeArrivals();
    if (!m_watch->active()) {
        // The folder went (or was moved away): the interval alone until a pass finds a folder
        // under the name again.
        stopListening();
        Trace::message(QStringLiteral("The input folder's watch ended: new files are seen at the poll "
                                      "interval until the folder is there again"));
    }
    return arrived;
}

void ArrivalWake::readWatch()
{
    if (!takeArrivals())
        return;
    if (m_passRunning)
        m_arrivedDuringPass = true;
    else if (m_onArrival)
        m_onArrival();
}

void ArrivalWake::startOfPass()
{
    takeArrivals();
    m_passRunning = true;
    m_arrivedDuringPass = false;
}

bool ArrivalWake::endOfPass()
{
    m_passRunning = false;
    // The in-use test reads the watch during the pass too, and its arrivals wait there.
    const bool arrived = takeArrivals() || m_arrivedDuringPass;
    m_arrivedDuringPass = false;
    return arrived;
}
