#pragma once
#include <QLocale>
#include <QString>

// Tidies a number as an operator may type it: blanks, grouping, currency, a trailing sign.
QString NormalizeNumberText(const QString& text, const QLocale& locale = QLocale::system());
// An empty text counts as a number; otherwise the tidied text must read as a float.
bool IsNumber(const QString& text, const QLocale& locale = QLocale::system());
// The value of a text that passed IsNumber; nullopt-like false in ok when it does not convert.
double NumberValue(const QString& text, bool* ok, const QLocale& locale = QLocale::system());
