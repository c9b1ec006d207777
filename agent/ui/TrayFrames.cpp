/*
 * Paints the tray icon's frames in code, so no image files are needed; each frame is drawn alone,
 * from its number.
 */
#include "TrayFrames.h"

#include <QPainter>
#include <QPixmap>

namespace {

constexpr int frameCount = 4;
constexpr int side = 32;

QIcon drawFrame(int frame)
{
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);

    // The sheet, sliding down into the printer.
    const int sheetTop = 2 + frame * 3;
    painter.setPen(QPen(QColor(60, 60, 60), 1));
    painter.setBrush(Qt::white);
    // The top moves through 2, 5, 8 and 11. The foot goes from 16.5, the body's upper edge, to
    // 25.5, still above its lower edge at 27.5, so the body drawn next covers it.
    painter.drawRect(QRectF(9.5, sheetTop + 0.5, 13, 14));
    painter.setPen(QPen(QColor(0, 128, 128), 1));
    for (int line = 0; line < 3; ++line)
        painter.drawLine(QPointF(12, sheetTop + 4 + line * 3), QPointF(20, sheetTop + 4 + line * 3));

    // The printer body in front of the sheet.
    painter.setPen(QPen(QColor(40, 40, 40), 1));
    painter.setBrush(QColor(105, 105, 105));
    painter.drawRoundedRect(QRectF(3.5, 16.5, 25, 11), 2, 2);
    painter.setBrush(QColor(255, 127, 80));
    painter.drawEllipse(QRectF(23, 19, 3, 3));
    // The painter must let go of the pixmap before the icon takes it.
    painter.end();
    return QIcon(pixmap);
}

} // namespace

QList<QIcon> DrawTrayFrames()
{
    QList<QIcon> frames;
    for (int frame = 0; frame < frameCount; ++frame)
        frames << drawFrame(frame);
    return frames;
}
