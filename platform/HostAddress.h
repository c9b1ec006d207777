#pragma once
#include <QString>

namespace platform {

// IPv4 address of a host name as dotted text (the last address of the answer), or empty
// when the name cannot be resolved. Blocking name look-up.
QString ResolveHostAddress(const QString& name);

// This computer's own address: the last non-loopback IPv4 address of its interfaces, or
// "127.0.0.1" when there is none.
QString LocalAddress();

} // namespace platform
