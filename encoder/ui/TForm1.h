#pragma once
#include "core/ErrorNotice.h"
#include "core/ParameterBuilder.h"

#include <QDialog>
#include <QTimer>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace varnel {

class GradientPanel;
class LabeledEdit;
class ParameterEdit;

// The encoder's one window: three boxes for host, user and password, the "-CONNECT=" option
// rebuilt after every keystroke, and a button that copies it. It draws and forwards; the
// token work is the ParameterBuilder's, which lives from creation until the window closes.
class TForm1 : public QDialog {
    Q_OBJECT
public:
    TForm1(const token::TokenKey& key, ErrorNotice& notice, token::TAESEncryption::RandomSource random = {},
           QWidget* parent = nullptr);
    ~TForm1() override;

    static QString caption() { return QStringLiteral("www.norrad.example - Encrypt FTP password"); }

    void UpdateParameter();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    void FormCreate(const token::TokenKey& key, token::TAESEncryption::RandomSource random);
    void FormShow();
    void FormClose();
    void LoginChange();
    void showCharsClick();
    void clipboarrdClick();
    void BtnOKClick();
    void Button2Click();

    void buildControls();
    void keepToRightEdge();
    // The outer width of 780 needs the frame's width, which the window manager tells only
    // after the window is shown: applied at the show and again once the frame is known.
    void applyOuterWidth();
    void frameMayBeKnown();
    int frameWidth() const; // -1 while unknown
    void centreOnScreen();

    ErrorNotice& m_notice;
    std::unique_ptr<ParameterBuilder> m_builder;
    bool m_shownOnce = false;
    int m_appliedFrameWidth = -1;
    int m_appliedWidth = -1;
    QTimer m_frameWatch; // a short look after the show, for managers that frame late
    int m_frameLooks = 0;

    GradientPanel* AdvPanel1 = nullptr;
    QLabel* Info = nullptr;
    LabeledEdit* IP = nullptr;
    QCheckBox* showChars = nullptr;
    LabeledEdit* Login = nullptr;
    LabeledEdit* passwd = nullptr;
    ParameterEdit* xParam = nullptr;
    QLabel* keyProblem = nullptr; // in place of the parameter while there is no usable key
    QToolButton* clipboarrd = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* Button2 = nullptr;
};

} // namespace varnel
