/*
 * Runs platform::isHeadless against a table of values for the three display variables, where
 * offscreen and minimal count as headless even with a display set.
 */
#include "platform/Display.h"

#include "EnvironmentGuard.h"

#include <gtest/gtest.h>

namespace {

TEST(IsHeadless, ByEnvironment)
{
    EnvironmentGuard guard({"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"});
    const struct {
        const char* qpa;
        const char* display;
        const char* wayland;
        bool headless;
    } cases[] = {
        {nullptr, nullptr, nullptr, true},      {nullptr, ":0", nullptr, false},
        {nullptr, nullptr, "wayland-0", false}, {"offscreen", ":0", nullptr, true},
        {"minimal", ":0", "wayland-0", true},   {"xcb", ":0", nullptr, false},
        {"xcb", nullptr, nullptr, true},        {"offscreen:fontengine=x", ":0", nullptr, true},
        {nullptr, "", nullptr, true},
    };
    // A null value removes the variable while "" sets it to nothing; the last row needs that
    // difference, as an empty DISPLAY counts as none.
    auto set = [](const char* name, const char* value) {
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    };
    // Each row sets or removes all three variables, so nothing carries over from the row before.
    for (const auto& c : cases) {
        set("QT_QPA_PLATFORM", c.qpa);
        set("DISPLAY", c.display);
        set("WAYLAND_DISPLAY", c.wayland);
        EXPECT_EQ(platform::isHeadless(), c.headless)
            << (c.qpa ? c.qpa : "-") << " " << (c.display ? c.display : "-") << " "
            << (c.wayland ? c.wayland : "-");
    }
}

} // namespace
