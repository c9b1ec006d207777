#include "MessageBoxSink.h"

#include "AgentSettings.h"
#include "OperatorLine.h"

namespace {
constexpr unsigned buttonBits = 0xF;
constexpr unsigned iconBits = 0xF0;
} // namespace

QMessageBox::StandardButtons MessageBoxSink::buttonsFor(unsigned flags)
{
    if ((flags & buttonBits) == MessageFlags::YesNo)
        return QMessageBox::Yes | QMessageBox::No;
    return QMessageBox::Ok;
}

QMessageBox::Icon MessageBoxSink::iconFor(unsigned flags)
{
    switch (flags & iconBits) {
    case MessageFlags::IconError:
        return QMessageBox::Critical;
    case MessageFlags::IconQuestion:
        return QMessageBox::Question;
    case MessageFlags::IconInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

int MessageBoxSink::answerFor(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Yes:
        return MessageAnswer::Yes;
    case QMessageBox::No:
        return MessageAnswer::No;
    default:
        return MessageAnswer::Ok;
    }
}

int MessageBoxSink::show(const QString& text, unsigned flags)
{
    QMessageBox box(iconFor(flags), AppCaption, text, buttonsFor(flags), m_parent);
    box.setObjectName(QStringLiteral("AppMessage"));
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    // A box closed without a button (Escape, the close box) answers No to a question.
    if (!clicked)
        return (flags & buttonBits) == MessageFlags::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
    return answerFor(box.standardButton(clicked));
}

void MessageBoxSink::note(const QString& text)
{
    writeOperatorLine(text, StandardErrorLines::Warning);
}
