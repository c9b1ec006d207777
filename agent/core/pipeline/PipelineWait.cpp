/*
 * Pumps first and tests for closing before each sleep of at most 10 ms, so events run once even
 * when ms is 0.
 */
#include "pipeline/PipelineWait.h"

#include "AgentContext.h"

#include <QDeadlineTimer>
#include <QThread>
#include <algorithm>

bool waitWhilePumping(AgentContext& context, int ms)
{
    constexpr int step = 10;
    QDeadlineTimer deadline(ms);
    for (;;) {
        context.pump();
        if (context.poll.closing)
            return false;
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            return true;
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left, step)));
    }
}
