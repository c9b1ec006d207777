#pragma once
#include <QColor>
#include <QWidget>

namespace varnel {

// A panel shaded from one colour at the top to another at the bottom. The style sheet may set
// its border colour, never its shading.
class GradientPanel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor)
public:
    GradientPanel(const QColor& from, const QColor& to, QWidget* parent);

    QColor from() const { return m_from; }
    QColor to() const { return m_to; }
    QColor borderColor() const { return m_border; }
    void setBorderColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_from;
    QColor m_to;
    QColor m_border{0x1b, 0x8f, 0xd2};
};

} // namespace varnel
