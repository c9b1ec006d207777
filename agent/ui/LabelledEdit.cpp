#include "LabelledEdit.h"

#include <algorithm>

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
    // A caption never clips its text: a wider stand-in face makes it grow to the left.
    m_caption->ensurePolished();
    const int width = std::max(captionWidth, m_caption->fontMetrics().horizontalAdvance(caption) + 2);
    m_caption->setGeometry(place.left() - captionGap - width, place.top(), width, place.height());
}
