#include "ui/TForm1.h"

#include "ui/CopyIcon.h"
#include "ui/GradientPanel.h"
#include "ui/LabeledEdit.h"
#include "ui/ParameterEdit.h"

#include "token/ConnectionToken.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QWindow>

#include <algorithm>

namespace varnel {

namespace {

constexpr int clientWidth = 788;
constexpr int clientHeight = 329;
constexpr int shownOuterWidth = 780;
constexpr int maxFrameWidth = 200; // wider is no frame but a measurement in passing
constexpr int frameLooks = 200; // ten seconds
constexpr int frameLookIntervalMs = 50;

// Distances from the right edge of the client area of the controls that keep to it.
constexpr int parameterRightMargin = clientWidth - (101 + 636);
constexpr int copyRightMargin = clientWidth - 747;
constexpr int okRightMargin = clientWidth - 713;

const char banner[] = "<div align=\"center\" style=\"font-family: Arial; font-size: 10pt; color: #000000;\">"
                      "&nbsp;<br>"
                      "Enter the connection parameters for FTP connection.<br>"
                      "(host, user name and password, all optional)<br>"
                      "This program generates the encrypted parameter for <b>Pellax</b> version 5."
                      "</div>";

} // namespace

TForm1::TForm1(const token::TokenKey& key, ErrorNotice& notice, token::TAESEncryption::RandomSource random,
               QWidget* parent)
    : QDialog(parent), m_notice(notice)
{
    setObjectName(QStringLiteral("Form1"));
    // A main window, not a dialog: it gets its own taskbar button and the usual frame buttons,
    // while keeping the dialog's default and cancel keys.
    setWindowFlags(Qt::Window);
    setWindowTitle(caption());
    setFont(QFont(QStringLiteral("Segoe UI"), 10));
    resize(clientWidth, clientHeight);
    buildControls();
    centreOnScreen();
    FormCreate(key, std::move(random));
}

TForm1::~TForm1() = default;

void TForm1::buildControls()
{
    AdvPanel1 = new GradientPanel(QColor(128, 255, 128), QColor(0, 255, 128), this);
    AdvPanel1->setObjectName(QStringLiteral("AdvPanel1"));
    AdvPanel1->setGeometry(0, 0, 788, 89);

    Info = new QLabel(AdvPanel1);
    Info->setObjectName(QStringLiteral("Info"));
    Info->setTextFormat(Qt::RichText);
    Info->setText(QString::fromUtf8(banner));
    Info->setAlignment(Qt::AlignCenter);
    Info->setWordWrap(false);
    Info->setAttribute(Qt::WA_TranslucentBackground);
    Info->setGeometry(0, 0, 788, 89);

    // Created in the order the Tab key visits them.
    IP = new LabeledEdit(QStringLiteral("Host:"), this);
    IP->setObjectName(QStringLiteral("IP"));
    IP->setGeometry(101, 128, 297, 25);

    showChars = new QCheckBox(QStringLiteral("Show characters"), this);
    showChars->setObjectName(QStringLiteral("showChars"));
    showChars->setGeometry(485, 132, 136, 17);
    showChars->setFocusPolicy(Qt::ClickFocus);

    Login = new LabeledEdit(QStringLiteral("Username:"), this);
    Login->setObjectName(QStringLiteral("Login"));
    Login->setGeometry(101, 163, 297, 25);

    passwd = new LabeledEdit(QStringLiteral("Password:"), this);
    passwd->setObjectName(QStringLiteral("passwd"));
    passwd->setGeometry(101, 198, 297, 25);

    for (LabeledEdit* box : {IP, Login, passwd})
        box->setMasked(true);

    xParam = new ParameterEdit(QStringLiteral("Pellax parameter:"), this);
    xParam->setObjectName(QStringLiteral("xParam"));
    QFont small(QStringLiteral("Segoe UI"));
    small.setPixelSize(10);
    xParam->setFont(small);
    xParam->setGeometry(101, 249, 636, 29);

    // The sentence about a missing key is longer than one line of the parameter box: it is
    // shown wrapped in the box's place.
    keyProblem = new QLabel(this);
    keyProblem->setObjectName(QStringLiteral("keyProblem"));
    keyProblem->setFont(small);
    keyProblem->setWordWrap(true);
    keyProblem->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    keyProblem->setTextInteractionFlags(Qt::TextSelectableByMouse);
    keyProblem->setGeometry(101, 236, 636, 50);
    keyProblem->hide();

    clipboarrd = new QToolButton(this);
    clipboarrd->setObjectName(QStringLiteral("clipboarrd"));
    clipboarrd->setToolTip(QStringLiteral("Copy to clipboard."));
    clipboarrd->setIcon(copyIcon());
    clipboarrd->setIconSize(QSize(24, 24));
    clipboarrd->setToolButtonStyle(Qt::ToolButtonIconOnly);
    clipboarrd->setAutoRaise(true);
    clipboarrd->setGeometry(747, 249, 23, 23);

    BtnOK = new QPushButton(QStringLiteral("OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setGeometry(713, 289, 75, 25);
    BtnOK->setDefault(true);

    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(633, 280, 75, 25);
    Button2->setAutoDefault(false);
    Button2->hide();

    for (LabeledEdit* box : {IP, Login, passwd})
        connect(box, &QLineEdit::textChanged, this, &TForm1::LoginChange);
    connect(showChars, &QCheckBox::clicked, this, &TForm1::showCharsClick);
    connect(clipboarrd, &QToolButton::clicked, this, &TForm1::clipboarrdClick);
    connect(BtnOK, &QPushButton::clicked, this, &TForm1::BtnOKClick);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
}

void TForm1::FormCreate(const token::TokenKey& key, token::TAESEncryption::RandomSource random)
{
    m_builder = std::make_unique<ParameterBuilder>(key, std::move(random));
    UpdateParameter();
}

void TForm1::FormShow()
{
    applyOuterWidth();
    centreOnScreen();
    // Not every window manager's framing ends in an event the window sees: look a few times.
    m_frameLooks = 0;
    connect(&m_frameWatch, &QTimer::timeout, this, [this] {
        frameMayBeKnown();
        if (++m_frameLooks >= frameLooks || m_appliedFrameWidth > 0)
            m_frameWatch.stop();
    });
    m_frameWatch.start(frameLookIntervalMs);
}

void TForm1::applyOuterWidth()
{
    m_appliedFrameWidth = std::max(0, frameWidth());
    m_appliedWidth = shownOuterWidth - m_appliedFrameWidth;
    resize(m_appliedWidth, height());
}

int TForm1::frameWidth() const
{
    // While the window manager reparents the window, Qt can report a frame narrower than
    // the inside: no frame is known then.
    // The window's own margins: the widget's copy is brought up to date only by events.
    const QWindow* window = windowHandle();
    const QMargins margins = window ? window->frameMargins() : QMargins();
    const int width =
        window ? margins.left() + margins.right() : frameGeometry().width() - geometry().width();
    return width >= 0 && width <= maxFrameWidth ? width : -1;
}

void TForm1::frameMayBeKnown()
{
    // A width the operator chose is left alone.
    if (!m_shownOnce || width() != m_appliedWidth)
        return;
    const int known = frameWidth();
    if (known < 0 || known == m_appliedFrameWidth)
        return;
    applyOuterWidth();
    centreOnScreen();
}

void TForm1::centreOnScreen()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - frameGeometry().center() + pos());
}

void TForm1::FormClose()
{
    m_builder.reset();
}

void TForm1::LoginChange()
{
    UpdateParameter();
}

void TForm1::UpdateParameter()
{
    if (!m_builder)
        return;
    if (!m_builder->hasKey()) {
        xParam->setText(m_builder->keyProblem());
        xParam->setToolTip(m_builder->keyProblem());
        xParam->setCursorPosition(0);
        xParam->hide();
        keyProblem->setText(m_builder->keyProblem());
        keyProblem->show();
        return;
    }
    try {
        xParam->setText(m_builder->parameterFor(IP->text(), Login->text(), passwd->text()));
        // Show the start of the option, where the operator reads "-CONNECT=".
        xParam->setCursorPosition(0);
    } catch (const token::TokenError&) {
        m_notice.showError(QStringLiteral("*ERROR*"));
        xParam->clear();
    }
}

void TForm1::showCharsClick()
{
    const bool masked = !showChars->isChecked();
    for (LabeledEdit* box : {IP, Login, passwd})
        box->setMasked(masked);
}

void TForm1::clipboarrdClick()
{
    // Without a usable key the box holds an explanation, not an option: nothing to copy.
    if (!m_builder || !m_builder->hasKey())
        return;
    QGuiApplication::clipboard()->setText(xParam->text());
}

void TForm1::BtnOKClick()
{
    close();
}

void TForm1::Button2Click()
{
    close();
}

void TForm1::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        FormShow();
    }
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    keepToRightEdge();
    frameMayBeKnown();
}

void TForm1::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    frameMayBeKnown();
}

void TForm1::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // A window manager activates a window once it has framed it.
    if (event->type() == QEvent::ActivationChange)
        frameMayBeKnown();
}

void TForm1::keepToRightEdge()
{
    if (!AdvPanel1)
        return;
    const int w = width();
    AdvPanel1->resize(w, AdvPanel1->height());
    Info->resize(w, Info->height());
    xParam->resize(std::max(0, w - xParam->x() - parameterRightMargin), xParam->height());
    keyProblem->resize(xParam->width(), keyProblem->height());
    clipboarrd->move(w - copyRightMargin, clipboarrd->y());
    BtnOK->move(w - okRightMargin, BtnOK->y());
}

void TForm1::closeEvent(QCloseEvent* event)
{
    QDialog::closeEvent(event);
    if (event->isAccepted())
        FormClose();
}

void TForm1::done(int result)
{
    QDialog::done(result);
    FormClose();
}

} // namespace varnel
