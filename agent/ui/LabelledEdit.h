#pragma once
#include <QLabel>
#include <QLineEdit>

// A read-only one-line edit with its caption on its left, as the status window shows its
// settings. The operator can select and copy the text but not change it.
class LabelledEdit {
public:
    LabelledEdit(QWidget* parent, const QString& name, const QString& caption, const QRect& place,
                 int captionWidth = -1);

    QLineEdit* edit() const { return m_edit; }
    QLabel* caption() const { return m_caption; }

private:
    QLineEdit* m_edit;
    QLabel* m_caption;
};
