#include "MessageBoxSink.h"

#include "AgentSettings.h"
#include "OperatorLine.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>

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

void MessageBoxSink::fitCaption(QMessageBox& box)
{
    // The title bar's font is the window manager's; a bold face of the box's own is near it.
    QFont titleFont = box.font();
    titleFont.setBold(true);
    // Room for the window manager's icon and its three buttons beside the caption.
    constexpr int frameButtons = 120;
    const int wanted = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + frameButtons;
    // A message box sizes itself from its layout; a spacer across the layout sets its floor.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

int MessageBoxSink::show(const QString& text, unsigned flags)
{
    return exec(AppCaption, text, flags);
}

int MessageBoxSink::showWithApplicationTitle(const QString& text, unsigned flags)
{
    return exec(QCoreApplication::applicationName(), text, flags);
}

int MessageBoxSink::exec(const QString& caption, const QString& text, unsigned flags)
{
    QMessageBox box(iconFor(flags), caption, text, buttonsFor(flags), m_parent);
    box.setObjectName(QStringLiteral("AppMessage"));
    fitCaption(box);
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
