#pragma once
#include <QString>

namespace varnel {

// Where the encoder tells the operator that something failed: a message box with an OK
// button in the program, a recorder in tests.
class ErrorNotice {
public:
    virtual ~ErrorNotice() = default;
    virtual void showError(const QString& text) = 0;
};

} // namespace varnel
