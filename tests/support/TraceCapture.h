/*
 * Collects trace lines through Qt's process-wide message handler, which the constructor installs
 * and the destructor puts back. The handler is a static function and finds its object through
 * s_current, so only one capture may live at a time.
 */
#pragma once
#include "log/Trace.h"

#include <QStringList>
#include <QtGlobal>

// Switches the trace on and keeps its lines for the life of the object (window thread).
class TraceCapture {
public:
    TraceCapture()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&TraceCapture::handle);
        Trace::enable(true);
    }
    ~TraceCapture()
    {
        Trace::enable(false);
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    bool contains(const QString& text) const { return lines.join(QLatin1Char('\n')).contains(text); }

    QStringList lines;

private:
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        // Compared as QByteArray to test the characters, not the pointer. Messages of other
        // categories are dropped.
        if (s_current && context.category && QByteArray(context.category) == "pellax.trace")
            s_current->lines << message;
    }
    static inline TraceCapture* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
};
