#include "AgentContext.h"

#include <QCoreApplication>

void AgentContext::pump()
{
    if (pumpEvents)
        pumpEvents();
    else
        QCoreApplication::processEvents();
}
