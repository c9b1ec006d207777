#pragma once
#include "core/ErrorNotice.h"

#include <QStringList>

// Records what the encoder would have shown in its message box.
class RecordingNotice : public varnel::ErrorNotice {
public:
    void showError(const QString& text) override { texts << text; }
    QStringList texts;
};
