/*
 * Keeps a separate label widget in step with the edit box. The label is a sibling of the box, not
 * its child, so Qt does not move, show or hide it along with the box; the event handlers do that.
 * Moves and resizes both go through placeLabel, which works out font and position afresh.
 */
#include "ui/LabeledEdit.h"

#include <QFontMetrics>
#include <QLabel>

namespace varnel {

namespace {
constexpr int labelGap = 6;
constexpr int minimumLeft = 2;
constexpr int smallestPointSize = 7;
} // namespace

LabeledEdit::LabeledEdit(const QString& labelText, QWidget* parent)
    : QLineEdit(parent), m_label(new QLabel(labelText, parent))
{
    m_label->setAttribute(Qt::WA_TranslucentBackground);
    m_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_label->setBuddy(this);
    placeLabel();
}

void LabeledEdit::setMasked(bool masked)
{
    setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
}

void LabeledEdit::placeLabel()
{
    const QRect box = geometry();
    // A label that would run past the window's left edge is drawn a little smaller instead,
    // since fonts differ in width from system to system.
    QFont font = parentWidget() ? parentWidget()->font() : m_label->font();
    // A box at x = 101 leaves 101 - 6 - 2 = 93 pixels. Shrinking restarts from the parent's font
    // on each call, so the label regains its size when there is room again.
    const int room = box.left() - labelGap - minimumLeft;
    // A font sized in pixels reports a point size of -1 and is not shrunk.
    while (font.pointSize() > smallestPointSize &&
           QFontMetrics(font).horizontalAdvance(m_label->text()) > room)
        font.setPointSize(font.pointSize() - 1);
    if (m_label->font() != font)
        m_label->setFont(font);
    const QSize size = m_label->sizeHint();
    m_label->setGeometry(box.left() - labelGap - size.width(), box.center().y() - size.height() / 2 + 1,
                         size.width(), size.height());
}

void LabeledEdit::moveEvent(QMoveEvent* event)
{
    QLineEdit::moveEvent(event);
    placeLabel();
}

void LabeledEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    placeLabel();
}

void LabeledEdit::showEvent(QShowEvent* event)
{
    QLineEdit::showEvent(event);
    m_label->show();
}

void LabeledEdit::hideEvent(QHideEvent* event)
{
    QLineEdit::hideEvent(event);
    m_label->hide();
}

} // namespace varnel
