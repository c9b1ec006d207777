/*
 * A read-only labelled box that drops its selection on gaining focus.
 */
#include "ui/ParameterEdit.h"

namespace varnel {

ParameterEdit::ParameterEdit(const QString& labelText, QWidget* parent) : LabeledEdit(labelText, parent)
{
    setReadOnly(true);
}

void ParameterEdit::focusInEvent(QFocusEvent* event)
{
    LabeledEdit::focusInEvent(event);
    // Must follow the base handler, which selects the text on Tab.
    deselect();
}

} // namespace varnel
