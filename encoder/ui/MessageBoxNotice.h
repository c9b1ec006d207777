#pragma once
#include "core/ErrorNotice.h"

namespace varnel {

// A message box with an OK button under the application's title; without a display the
// text goes to standard error instead.
class MessageBoxNotice : public ErrorNotice {
public:
    void showError(const QString& text) override;
};

} // namespace varnel
