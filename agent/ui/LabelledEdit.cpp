#include "LabelledEdit.h"

#include <QFontMetrics>

namespace {
constexpr int captionGap = 3;
}

LabelledEdit::LabelledEdit(QWidget* parent, const QString& name, const QString& caption, const QRect& place,
                           int captionWidth)
    : m_edit(new QLineEdit(parent)), m_caption(new QLabel(caption, parent))
{
    m_edit->setObjectName(name);
    m_edit->setGeometry(place);
    m_edit->setReadOnly(true);
    m_edit->setFocusPolicy(Qt::ClickFocus); // no tab stop, but selectable
    m_edit->setFrame(true);

    m_caption->setObjectName(name + QStringLiteral("Label"));
    m_caption->setBuddy(m_edit);
    m_caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const int width =
        captionWidth > 0 ? captionWidth : QFontMetrics(m_caption->font()).horizontalAdvance(caption) + 2;
    m_caption->setGeometry(place.left() - captionGap - width, place.top(), width, place.height());
}
