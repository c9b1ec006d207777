#pragma once
#include "MessageSink.h"

class QIODevice;

// Messages of an agent that has no display: each goes to standard error (or the given
// device) as AppCaption trimmed, ": " and the text, and is answered at once as if OK, or Yes
// for a question, had been pressed. Notes go the same way.
class HeadlessMessageSink : public MessageSink {
public:
    explicit HeadlessMessageSink(QIODevice* out = nullptr) : m_out(out) {}

    int show(const QString& text, unsigned flags) override;
    void note(const QString& text) override;

private:
    QIODevice* m_out;
};
