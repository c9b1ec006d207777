/*
 * Paints a vertical two-colour shade and a thin border over it, and repaints when the border
 * colour changes.
 */
#include "ui/GradientPanel.h"

#include <QLinearGradient>
#include <QPainter>

namespace varnel {

GradientPanel::GradientPanel(const QColor& from, const QColor& to, QWidget* parent)
    : QWidget(parent), m_from(from), m_to(to)
{
}

void GradientPanel::setBorderColor(const QColor& color)
{
    m_border = color;
    update();
}

void GradientPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QLinearGradient shade(0, 0, 0, height());
    shade.setColorAt(0, m_from);
    shade.setColorAt(1, m_to);
    painter.fillRect(rect(), shade);
    painter.setPen(m_border);
    // The outline reaches one pixel past the size given, so a panel 788 wide passes 787 to keep
    // its right edge visible.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace varnel
