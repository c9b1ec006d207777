#pragma once
#include <QString>

namespace platform {

// True when no window can be shown: no DISPLAY/WAYLAND_DISPLAY, or QT_QPA_PLATFORM asks for
// "offscreen" or "minimal". Messages then go to standard error instead of a box.
bool isHeadless();

// With a display named (not headless): true when it answers, so the windowing platform can
// start; false when no server answers there (Qt would abort before a word is read). The text
// names what was tried, for the one line that says why the agent runs headless.
bool displayAnswers(QString& tried);

} // namespace platform
