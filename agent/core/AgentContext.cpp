#include "AgentContext.h"

#include <QCoreApplication>

void AgentContext::pump()
{
    // The pipeline sleeps between pumps (a busy engine, a file in use) and window events take
    // their time: the log is not held across them.
    log.pause();
    if (pumpEvents)
        pumpEvents();
    else
        QCoreApplication::processEvents();
}
