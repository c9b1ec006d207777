// Hand-over of one call to a worker thread and back, as the engine binding makes it for every
// job: microseconds per call beyond the call itself, waiting with window events running and
// without, in a window program (QApplication on the platform the agent runs on) with a
// repeating timer as the only other work. The two waits take turns, round by round.
// Usage: engine_handoff [CALLS (default 20000)] [CALL_US (default 0)] [ROUNDS (default 5)]
#include "worker/BlockingWorker.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

using Wait = BlockingWorker::Wait;

double processCpuUs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// The engine's own work: the processor kept busy, as a fast engine keeps it.
void busyFor(long us)
{
    QElapsedTimer t;
    t.start();
    while (t.nsecsElapsed() < us * 1000)
        ;
}

struct Figures {
    double handOverUs;  // wall time per call less the call
    double cpuUs;       // process CPU per call, the call included
    int eventLoopWaits; // calls that went on into the nested loop
};

Figures measure(BlockingWorker& worker, Wait wait, int calls, long callUs)
{
    const int loopsBefore = worker.eventLoopWaits();
    const double cpuStart = processCpuUs();
    QElapsedTimer elapsed;
    elapsed.start();
    for (int i = 0; i < calls; ++i)
        worker.run([callUs] { busyFor(callUs); }, wait);
    const double wallUs = static_cast<double>(elapsed.nsecsElapsed()) / 1e3 / calls;
    return {wallUs - static_cast<double>(callUs), (processCpuUs() - cpuStart) / calls,
            worker.eventLoopWaits() - loopsBefore};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    const int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
    const long callUs = argc > 2 ? std::max(0L, std::atol(argv[2])) : 0;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    static char name[] = "engine_handoff";
    static char* args[] = {name, nullptr};
    int one = 1;
    QApplication app(one, args);
    BlockingWorker worker(QStringLiteral("engine"));
    QTimer tick; // the poll timer of an agent at work
    tick.start(100);
    measure(worker, Wait::RunningEvents, 1000, callUs); // warm-up

    std::printf("%d calls of %ld us per round, %d rounds\n", calls, callUs, rounds);
    std::vector<double> running, without;
    for (int r = 1; r <= rounds; ++r) {
        const Figures a = measure(worker, Wait::RunningEvents, calls, callUs);
        const Figures b = measure(worker, Wait::WithoutEvents, calls, callUs);
        std::printf("round %d: RunningEvents hand-over %.1f us, CPU %.1f us, %d in the loop; "
                    "WithoutEvents hand-over %.1f us, CPU %.1f us\n",
                    r, a.handOverUs, a.cpuUs, a.eventLoopWaits, b.handOverUs, b.cpuUs);
        running.push_back(a.handOverUs);
        without.push_back(b.handOverUs);
    }
    std::printf("median hand-over: RunningEvents %.1f us, WithoutEvents %.1f us\n", median(running),
                median(without));
    return 0;
}
