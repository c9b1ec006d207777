#pragma once
#include "ui/LabeledEdit.h"

namespace varnel {

// The read-only box that shows the option. Reaching it with the Tab key does not select its
// text, so a stray key cannot be mistaken for a copy of part of the option.
class ParameterEdit : public LabeledEdit {
    Q_OBJECT
public:
    ParameterEdit(const QString& labelText, QWidget* parent);

protected:
    void focusInEvent(QFocusEvent* event) override;
};

} // namespace varnel
