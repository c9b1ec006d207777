#pragma once
#include <QLoggingCategory>
#include <QString>

// The debugging trace: category "pellax.trace", off unless "-DEBUG" switched it on, written
// to standard error. Never given a password.
Q_DECLARE_LOGGING_CATEGORY(pellaxTrace)

namespace Trace {
void enable(bool on);
bool enabled();
void enterMethod(const QString& name);
void exitMethod(const QString& name);
void message(const QString& text);
void warning(const QString& text);
void error(const QString& text);
} // namespace Trace
