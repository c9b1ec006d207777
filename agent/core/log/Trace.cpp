/*
 * Keeps one on/off switch for the trace and writes the trace's lines through Qt's category
 * logging. The switch is held in g_traceOn and copied into the category by enable() and by a
 * category filter, so Qt's logging rules can't override it.
 */
#include "log/Trace.h"

#include "helpers/OutsideText.h"

#include <atomic>
#include <cstring>
#include <mutex>

Q_LOGGING_CATEGORY(pellaxTrace, "pellax.trace")

namespace {
std::atomic<bool> g_traceOn{false};
QLoggingCategory::CategoryFilter g_previousFilter = nullptr;

void applySwitch(QLoggingCategory* category)
{
    const bool on = g_traceOn.load();
    for (QtMsgType type : {QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg})
        category->setEnabled(type, on);
}

// Keeps the trace's switch in force when logging rules are applied again later.
void traceFilter(QLoggingCategory* category)
{
    // The earlier filter goes first because it applies the logging rules to every category; the
    // trace's switch then has the last word on its own.
    if (g_previousFilter)
        g_previousFilter(category);
    if (std::strcmp(category->categoryName(), "pellax.trace") == 0)
        applySwitch(category);
}
} // namespace

namespace Trace {

void enable(bool on)
{
    g_traceOn.store(on);
    static std::once_flag filterInstalled;
    // Installed once only: a second call would return traceFilter itself as the previous filter,
    // and it would then call itself without end.
    std::call_once(filterInstalled, [] { g_previousFilter = QLoggingCategory::installFilter(traceFilter); });
    // Applied directly too, since later calls don't install the filter again and so wouldn't reach
    // the category.
    applySwitch(const_cast<QLoggingCategory*>(&pellaxTrace()));
}

bool enabled()
{
    return g_traceOn.load();
}

void enterMethod(const QString& name)
{
    if (enabled())
        qCDebug(pellaxTrace).noquote() << QStringLiteral("> ") + EscapedText(name);
}

void exitMethod(const QString& name)
{
    if (enabled())
        qCDebug(pellaxTrace).noquote() << QStringLiteral("< ") + EscapedText(name);
}

void message(const QString& text)
{
    if (enabled())
        qCDebug(pellaxTrace).noquote() << EscapedText(text);
}

void warning(const QString& text)
{
    if (enabled())
        qCWarning(pellaxTrace).noquote() << EscapedText(text);
}

void error(const QString& text)
{
    if (enabled())
        qCCritical(pellaxTrace).noquote() << EscapedText(text);
}

} // namespace Trace
