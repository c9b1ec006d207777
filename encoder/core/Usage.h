#pragma once
#include <QString>

namespace varnel {

// What "varnel --help" prints: what the window does and where it reads the token key.
QString UsageText();
// What "varnel --version" prints.
QString VersionText();

} // namespace varnel
