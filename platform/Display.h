#pragma once

namespace platform {

// True when no window can be shown: no DISPLAY/WAYLAND_DISPLAY, or QT_QPA_PLATFORM asks for
// "offscreen" or "minimal". Messages then go to standard error instead of a box.
bool isHeadless();

} // namespace platform
