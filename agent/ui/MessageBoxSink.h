#pragma once
#include "MessageSink.h"

#include <QMessageBox>

class QWidget;

// The operator's message box: a modal QMessageBox with AppCaption as its title; the flags
// choose the buttons (OK, or Yes and No) and the icon.
class MessageBoxSink : public MessageSink {
public:
    explicit MessageBoxSink(QWidget* parent = nullptr) : m_parent(parent) {}

    int show(const QString& text, unsigned flags) override;
    int showWithApplicationTitle(const QString& text, unsigned flags) override;
    // Notes never open a box: an unattended agent must not wait on one.
    void note(const QString& text) override;

    static QMessageBox::StandardButtons buttonsFor(unsigned flags);
    static QMessageBox::Icon iconFor(unsigned flags);
    static int answerFor(QMessageBox::StandardButton button);
    // Makes the box at least as wide as its caption needs, so that the title bar shows it
    // whole: a short question would otherwise cut "  Pellax - Version 6.6".
    static void fitCaption(QMessageBox& box);

private:
    int exec(const QString& caption, const QString& text, unsigned flags);

    QWidget* m_parent;
};
