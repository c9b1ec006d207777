/*
 * Shows an error in a modal box, or writes it to standard error when there is no display.
 */
#include "ui/MessageBoxNotice.h"

#include "platform/Display.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

namespace varnel {

void MessageBoxNotice::showError(const QString& text)
{
    if (platform::isHeadless()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(QApplication::applicationName()), qPrintable(text));
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    // Blocks until the box is dismissed, so the caller continues only after that.
    box.exec();
}

} // namespace varnel
