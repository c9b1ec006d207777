#pragma once
#include <QString>

// The value of a command-line word: the text after its first "=", or empty without one. A
// value that begins with a double quote loses its enclosing quotes.
QString CommandWordValue(const QString& word);

// A folder as the operator wrote it with every "/" turned into a backslash.
QString SlashesTurned(const QString& path);

// The folder with a backslash appended unless it already ends in a separator.
QString WithTrailingSeparator(const QString& folder);
