#pragma once
#include "MessageSink.h"

#include <QList>
#include <QStringList>

// A message sink that records every message and note, and answers from a queue (OK, or Yes for a
// Yes/No question, when the queue is empty), as a test wants.
class RecordingMessages : public MessageSink {
public:
    int show(const QString& text, unsigned flags) override
    {
        texts << text;
        flagList << flags;
        if (!answers.isEmpty())
            return answers.takeFirst();
        return (flags & MessageFlags::YesNo) ? MessageAnswer::Yes : MessageAnswer::Ok;
    }
    int showWithApplicationTitle(const QString& text, unsigned flags) override
    {
        applicationTitled << texts.size();
        return show(text, flags);
    }
    void setNextAnswer(int answer) { answers << answer; }
    void note(const QString& text) override { notes << text; }

    QStringList texts;
    QStringList notes;
    QList<unsigned> flagList;
    QList<int> answers;
    QList<int> applicationTitled; // indexes into texts of the boxes captioned with the application title
};
