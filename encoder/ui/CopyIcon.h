#pragma once
#include <QIcon>

namespace varnel {

// The copy picture of the clipboard button: two sheets, one behind the other, 24 x 24 pixels.
QIcon copyIcon();

} // namespace varnel
