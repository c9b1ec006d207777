#pragma once
#include <QString>

// Keys for the tests only; no program carries a key of its own.
inline const QString testKey = QStringLiteral("0123456789abcdef");
inline const QString otherKey = QStringLiteral("fedcba9876543210");
