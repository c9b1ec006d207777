// The slowest pace a transfer may keep, judged on made-up arrival times.
#include "ftp/TransferFloor.h"

#include "TestName.h"

#include <gtest/gtest.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Share below takes this window's ten seconds as a plain factor, so the two have to change
// together.
constexpr auto Window = 10000ms;

// The time counts from the start of the transfer, and the bytes are what came at that moment, not
// a running total.
struct Arrival {
    std::chrono::milliseconds at;
    std::size_t bytes;
};

struct FloorCase {
    const char* what;
    std::vector<Arrival> arrivals;
    int cutAt; // the arrival that falls below the floor, -1 for none
};

class TransferFloorTest : public ::testing::TestWithParam<FloorCase> {};

TEST_P(TransferFloorTest, CutsOnlyAWholeWindowBelowTheFloor)
{
    const FloorCase& c = GetParam();
    TransferFloor floor(Window);
    const auto start = std::chrono::steady_clock::time_point() + 1h;
    int cut = -1;
    for (std::size_t i = 0; i < c.arrivals.size() && cut < 0; ++i) {
        // A false answer means the pace is too low. The loop ends there, so cut holds the first
        // such arrival and stays -1 when there is none.
        if (!floor.arrived(c.arrivals[i].bytes, start + c.arrivals[i].at))
            cut = static_cast<int>(i);
    }
    EXPECT_EQ(cut, c.cutAt) << c.what;
}

constexpr std::size_t Share = TransferFloor::MinimumRate * 10; // what one window must bring

// A byte every second, for ever.
std::vector<Arrival> trickle()
{
    std::vector<Arrival> a;
    for (int i = 0; i < 100; ++i)
        a.push_back({std::chrono::seconds(i), 1});
    return a;
}

// Twice the floor, for many windows.
std::vector<Arrival> steady()
{
    std::vector<Arrival> a;
    for (int i = 0; i < 100; ++i)
        a.push_back({std::chrono::seconds(i), 2 * TransferFloor::MinimumRate});
    return a;
}

// The arrival that closes a window still counts in it: Share - 2 and then 1 byte at 10 s make
// Share - 1, one short, while Share - 1 and 1 byte are just enough. A window that closes late is
// measured by its real length: the pause row brings 3 * Share in 25 s, where 2.5 * Share would do.
INSTANTIATE_TEST_SUITE_P(
    Paces, TransferFloorTest,
    ::testing::Values(
        FloorCase{"a byte a second", trickle(), 10}, FloorCase{"twice the floor", steady(), -1},
        FloorCase{"a small transfer that ends inside its first window", {{0ms, 10}, {9000ms, 10}}, -1},
        FloorCase{
            "the wait for the first byte is not counted", {{0ms, 0}, {50000ms, Share}, {59000ms, 1}}, -1},
        FloorCase{"a window just short of its share", {{0ms, Share - 2}, {10000ms, 1}}, 1},
        FloorCase{"a window with its share exactly", {{0ms, Share - 1}, {10000ms, 1}, {19000ms, 1}}, -1},
        FloorCase{"each window judged on its own",
                  {{0ms, 100 * Share}, {10000ms, 1}, {15000ms, 1}, {20000ms, 1}},
                  3},
        FloorCase{"a byte just before each stall time-out", {{0ms, 1}, {59000ms, 1}, {118000ms, 1}}, 1},
        FloorCase{"a pause past the window, then its share for the time it took",
                  {{0ms, Share}, {25000ms, 2 * Share}, {26000ms, 1}},
                  -1}),
    [](const auto& info) { return TestName(info.param.what); });

} // namespace
