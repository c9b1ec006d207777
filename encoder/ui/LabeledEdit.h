#pragma once
#include <QLineEdit>

class QLabel;

namespace varnel {

// An edit box that carries its own label: the label sits to the left of the box, centred on
// it vertically, and follows the box when it moves, resizes, shows or hides. The box can
// switch between masked and plain display without touching its text.
class LabeledEdit : public QLineEdit {
    Q_OBJECT
public:
    LabeledEdit(const QString& labelText, QWidget* parent);

    QLabel* label() const { return m_label; }
    void setMasked(bool masked);
    bool isMasked() const { return echoMode() == QLineEdit::Password; }

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void placeLabel();

    QLabel* m_label;
};

} // namespace varnel
