#pragma once
#include <functional>

// What start-up asks of parts that live elsewhere. Each hook may be empty; tests record them.
struct StartUpHooks {
    std::function<void()> loadTolvex;   // load the print engine (after the option walk)
    std::function<void()> showTrayInfo; // tray hint and balloon
    std::function<void(int)> armTimer1; // first poll after this many milliseconds
};
