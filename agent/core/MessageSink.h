#pragma once
#include <QString>

// Message-box flags and answers, with the platform's values.
namespace MessageFlags {
constexpr unsigned Ok = 0x0;
constexpr unsigned YesNo = 0x4;
constexpr unsigned IconError = 0x10;
constexpr unsigned IconQuestion = 0x20;
constexpr unsigned IconInformation = 0x40;
} // namespace MessageFlags

namespace MessageAnswer {
constexpr int Ok = 1;
constexpr int Yes = 6;
constexpr int No = 7;
} // namespace MessageAnswer

// The operator's message box and notes. Implementations: a QMessageBox with AppCaption as
// title, a headless sink writing to standard error, and a recorder for tests.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    // Shows the text and returns the button pressed (MessageAnswer).
    virtual int show(const QString& text, unsigned flags) = 0;
    // The same with the application title as the box's caption instead of AppCaption;
    // without a window the line reads as any other.
    virtual int showWithApplicationTitle(const QString& text, unsigned flags) { return show(text, flags); }
    // A line for the operator that asks nothing and never waits for an answer (a log that
    // cannot be written, a folder that is missing): standard error, the journal under a
    // service manager.
    virtual void note(const QString& text) = 0;
};
