#pragma once
#include <QString>

// Small text helpers shared by the option walk, the FTP folder walk and the pipeline.
// Case-insensitive comparisons fold the ASCII letters only. Indexes are 1-based.

bool StartsWithKeyword(const QString& text, const QString& keyword, bool exact = false);
QString ExtractField(const QString& text, int index, QChar separator);
int FieldCount(const QString& text, QChar separator);
int CountChar(QChar c, const QString& text);
QString ReplaceAll(const QString& text, const QString& oldText, const QString& newText);
int PosText(const QString& text, const QString& sought);
QString CopyFrom(const QString& text, int index, int count);
QString CopyRest(const QString& text, int index);
QString Choose(bool flag, const QString& a, const QString& b);
QString UnquoteParam(const QString& value);
// Removes characters of code 32 or below at both ends.
QString TrimControl(const QString& text);
// ASCII-only case folding.
QString AsciiUpper(const QString& text);
QString AsciiLower(const QString& text);
