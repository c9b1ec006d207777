/*
 * Paints the icon in code on a transparent pixmap, with one helper drawing both sheets, the rear
 * one first.
 */
#include "ui/CopyIcon.h"

#include <QPainter>
#include <QPixmap>

namespace varnel {

namespace {

void drawSheet(QPainter& painter, const QRectF& sheet)
{
    painter.setPen(QPen(QColor(0x1b, 0x5e, 0x9e), 1.2));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(sheet, 1.5, 1.5);
    painter.setPen(QPen(QColor(0x8a, 0xa8, 0xc8), 1.0));
    // The rear sheet runs from 2.5 to 17.5, so its lines fall at 6.5, 9.5 and 12.5; 15.5 is no
    // longer below the limit.
    for (qreal y = sheet.top() + 4; y < sheet.bottom() - 2; y += 3)
        painter.drawLine(QPointF(sheet.left() + 3, y), QPointF(sheet.right() - 3, y));
}

} // namespace

QIcon copyIcon()
{
    QPixmap picture(24, 24);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    drawSheet(painter, QRectF(2.5, 2.5, 12, 15));
    drawSheet(painter, QRectF(9.5, 6.5, 12, 15));
    // The painter must let go of the pixmap before the icon takes it.
    painter.end();
    return QIcon(picture);
}

} // namespace varnel
