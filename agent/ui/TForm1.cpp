/*
 * Draws a fixed-size window and a tray icon, and turns what the operator does with them into
 * callbacks. The constructor sets the size and font, then builds the controls, then the tray, and
 * centres the window last, because later steps use what earlier ones set. The setters write
 * straight into the controls. Show, hide and minimise events all report through onShownChanged,
 * while closing first asks FormCloseQuery. A callback that is not set is skipped, or replaced by
 * the window's own simple action.
 */
#include "TForm1.h"

#include "AgentSettings.h"
#include "LabelledEdit.h"
#include "TrayFrames.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>

namespace {

const QColor windowGrey(105, 105, 105);
const QColor silver(192, 192, 192);
const QColor editText(75, 75, 75);
const QColor coral(255, 127, 80);
const QColor cream(255, 251, 240);
const QColor greyText(128, 128, 128); // the system's colour for disabled text

QFont pixelFont(const QString& family, int pixels, bool bold = false)
{
    // Where the window's own faces are missing, a face of the same widths stands in.
    QFont font;
    font.setFamilies({family, QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Nimbus Sans"), QStringLiteral("Helvetica")});
    // Sized in pixels because the controls sit in fixed pixel rectangles; a point size would grow
    // with the screen's DPI and overflow them.
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Sets two pairs of roles because a label draws WindowText on Window, but a line edit draws Text
// on Base. Without the fill a label lets its parent show through, while a line edit still paints
// its Base.
void setColours(QWidget* widget, const QColor& text, const QColor& background, bool fill)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::Base, background);
    widget->setPalette(palette);
    widget->setAutoFillBackground(fill);
}

QLineEdit* plainEdit(QWidget* parent, const QString& name, const QRect& place, const QString& text,
                     int pixels)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    edit->setGeometry(place);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::ClickFocus);
    edit->setFont(pixelFont(QStringLiteral("MS Sans Serif"), pixels));
    setColours(edit, Qt::black, Qt::white, false);
    return edit;
}

QLabel* plainLabel(QWidget* parent, const QString& name, const QRect& place, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(place);
    return label;
}

} // namespace

// CustomizeWindowHint switches off the default title bar buttons, so only those listed here
// appear; maximise is left out, as the size is fixed.
TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("  Pellax - ") + MakerWebAddress);
    setFixedSize(359, 219);
    // Set before the controls exist: LabelledEdit measures its caption in the font inherited from
    // here.
    setFont(pixelFont(QStringLiteral("MS Sans Serif"), 11));
    setColours(this, Qt::black, windowGrey, true);
    buildControls();
    buildTray();
    // Centred from the start, so that a window that is never shown still has a position to
    // hand to a restarted copy.
    centreOnScreen();
}

// Nothing to free by hand: the controls, the menu and the tray icon descend from this window, and
// Qt deletes them with it.
TForm1::~TForm1() = default;

void TForm1::buildControls()
{
    // LabelledEdit holds just two pointers to widgets that their parent owns, so the returned
    // object may go out of scope while the widgets live on.
    const auto labelled = [this](const QString& name, const QString& caption, const QRect& place) {
        LabelledEdit edit(this, name, caption, place);
        edit.edit()->setFont(pixelFont(QStringLiteral("MS Sans Serif"), 11));
        setColours(edit.edit(), editText, Qt::white, false);
        setColours(edit.caption(), silver, windowGrey, false);
        return edit;
    };
    const LabelledEdit host =
        labelled(QStringLiteral("Host"), QStringLiteral("Host:"), QRect(67, 7, 278, 18));
    const LabelledEdit input =
        labelled(QStringLiteral("inputDir"), QStringLiteral("Directory:"), QRect(67, 28, 278, 18));
    const LabelledEdit filter =
        labelled(QStringLiteral("Filter"), QStringLiteral("Filter:"), QRect(224, 49, 121, 18));
    const LabelledEdit localIp =
        labelled(QStringLiteral("dLocalIP"), QStringLiteral("Local IP address:"), QRect(224, 71, 121, 18));
    m_host = host.edit();
    m_inputDir = input.edit();
    m_filter = filter.edit();
    m_localIp = localIp.edit();

    m_opsys = plainLabel(this, QStringLiteral("opsys"), QRect(10, 54, 191, 38), QStringLiteral("opsys"));
    m_opsys->setFont(pixelFont(QStringLiteral("Arial"), 33, true));
    setColours(m_opsys, coral, windowGrey, false);

    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("Panel1"));
    m_panel->setGeometry(10, 93, 341, 72);
    m_panel->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_panel->setLineWidth(1);

    m_statusFile =
        plainEdit(m_panel, QStringLiteral("StatusFile"), QRect(6, 5, 329, 20), QStringLiteral("Start"), 13);
    m_statusFile->setFrame(false);

    // The minimum caption width of 95 puts the caption's left edge at 264 - 3 - 95 = 166 inside
    // the panel; a wider text moves it further left.
    const LabelledEdit files(m_panel, QStringLiteral("nFiles"), QStringLiteral("# of files processed:"),
                             QRect(264, 26, 71, 20), 95);
    m_files = files.edit();
    m_files->setAlignment(Qt::AlignCenter);
    m_files->setFont(pixelFont(QStringLiteral("MS Sans Serif"), 12, true));
    setColours(m_files, Qt::black, Qt::white, false);
    setColours(files.caption(), cream, greyText, true);

    m_status = plainEdit(m_panel, QStringLiteral("Status"), QRect(6, 47, 329, 20),
                         QStringLiteral("Initializing..."), 11);

    // The order matters: applyStyle() treats index 4, the count's caption, differently from the
    // others.
    m_captions[0] = host.caption();
    m_captions[1] = input.caption();
    m_captions[2] = filter.caption();
    m_captions[3] = localIp.caption();
    m_captions[4] = files.caption();

    m_lumeth = plainLabel(this, QStringLiteral("LabelLumeth"), QRect(136, 168, 209, 26), QString());
    m_lumeth->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont lumethFont = pixelFont(QStringLiteral("MS Sans Serif"), 11, true);
    lumethFont.setUnderline(true);
    m_lumeth->setFont(lumethFont);
    setColours(m_lumeth, Qt::black, windowGrey, false); // transparent: the window shows through

    m_info64 =
        plainLabel(this, QStringLiteral("info64"), QRect(8, 177, 70, 16), QStringLiteral("64bit version"));
    m_info64->setFont(pixelFont(QStringLiteral("Comic Sans MS"), 11, true));
    setColours(m_info64, silver, windowGrey, false);
    // Stays hidden until showInfo64() is called.
    m_info64->hide();

    auto* statusBar = new QWidget(this);
    statusBar->setObjectName(QStringLiteral("StatusBar1"));
    // Placed by hand to end at the window's edges: 200 + 19 = 219 down, and 150 + 209 = 359 across
    // for the two panels. A new window size must be carried over here.
    statusBar->setGeometry(0, 200, 359, 19);
    setColours(statusBar, Qt::black, QColor(240, 240, 240), true);
    m_statusPanel1 = plainLabel(statusBar, QStringLiteral("StatusBar1Panel1"), QRect(0, 0, 150, 19),
                                QStringLiteral("Pellax Version 1.1"));
    // The last panel runs to the window's right edge, as a status bar's last part does.
    m_statusPanel2 = plainLabel(statusBar, QStringLiteral("StatusBar1Panel2"), QRect(150, 0, 209, 19),
                                QStringLiteral("Norrad - ") + MakerWebAddress);
    m_statusPanel2->setAlignment(Qt::AlignCenter);
    for (QLabel* panel : {m_statusPanel1, m_statusPanel2}) {
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setIndent(2);
    }
}

void TForm1::buildTray()
{
    // Loaded first, since the window icon and the tray icon both take frame 0; first() needs a
    // list that is not empty.
    m_imageList = DrawTrayFrames();
    setWindowIcon(m_imageList.first());

    m_popupMenu = new QMenu(this);
    m_popupMenu->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* show = m_popupMenu->addAction(QStringLiteral("Show &main window"));
    show->setObjectName(QStringLiteral("Showmainwindow1"));
    QAction* separator = m_popupMenu->addSeparator();
    separator->setObjectName(QStringLiteral("N1"));
    QAction* exit = m_popupMenu->addAction(QStringLiteral("&Exit"));
    exit->setObjectName(QStringLiteral("Exit1"));
    connect(show, &QAction::triggered, this, &TForm1::Showmainwindow1Click);
    connect(exit, &QAction::triggered, this, &TForm1::Exit1Click);

    // Created but not shown; setTrayIconVisible() does that.
    m_tray = new QSystemTrayIcon(m_imageList.first(), this);
    m_tray->setObjectName(QStringLiteral("CoolTrayIcon1"));
    m_tray->setContextMenu(m_popupMenu);
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            CoolTrayIcon1Click();
    });

    // Four frames of 800 ms make a round of 3.2 seconds. The timer runs only from
    // startTrayAnimation() on.
    m_frameTimer.setInterval(800);
    connect(&m_frameTimer, &QTimer::timeout, this, &TForm1::nextTrayFrame);
}

void TForm1::setHost(const QString& text)
{
    m_host->setText(text);
}

void TForm1::setInputDir(const QString& text)
{
    m_inputDir->setText(text);
}

void TForm1::setFilter(const QString& text)
{
    m_filter->setText(text);
}

void TForm1::setLocalIp(const QString& text)
{
    m_localIp->setText(text);
}

void TForm1::setOpsys(const QString& text)
{
    m_opsys->setText(text);
    // An empty text hides the label, and a later text brings it back.
    m_opsys->setVisible(!text.isEmpty());
}

void TForm1::setStatus(const QString& text)
{
    m_status->setText(text);
}

void TForm1::setStatusFile(const QString& text)
{
    m_statusFile->setText(text);
}

QString TForm1::statusFile() const
{
    return m_statusFile->text();
}

void TForm1::setFilesProcessed(int count)
{
    m_files->setText(QString::number(count));
}

void TForm1::setLumeth(const QString& text)
{
    m_lumeth->setText(text);
}

void TForm1::showInfo64()
{
    m_info64->show();
}

void TForm1::setStatusBarCaption(const QString& text)
{
    m_statusPanel1->setText(text);
}

// Recolours only what depends on the style. The setting edits and the status bar have colours set
// on themselves, which win over those inherited from the window, so they stay as built.
void TForm1::applyStyle(bool dark)
{
    const QColor window = dark ? windowGrey : silver;
    const QColor caption = dark ? silver : QColor(Qt::black);
    setColours(this, Qt::black, window, true);
    // This turns the fill off for the count's caption too, so the call that turns it on again must
    // come after the loop.
    for (QLabel* label : m_captions)
        setColours(label, caption, window, false);
    // The count's caption sits on the window colour, the count itself stays black.
    setColours(m_captions[4], caption, window, true);
    setColours(m_files, Qt::black, Qt::white, false);
    setColours(m_lumeth, Qt::black, window, false);
    setColours(m_opsys, coral, window, false);
    setColours(m_info64, silver, window, false);
}

void TForm1::placeWindow(int left, int top)
{
    move(left, top);
    // Centring in the constructor leaves this false, so placed() tells a position handed in from
    // the default one.
    m_placed = true;
}

QPoint TForm1::windowPosition() const
{
    // pos() and move() both include the window frame, so this value can go back into placeWindow()
    // without the window drifting.
    return pos();
}

bool TForm1::isWindowVisible() const
{
    // Also true for a minimised window, which Qt counts as visible; the onShownChanged reports
    // check isMinimized() as well.
    return isVisible();
}

void TForm1::repaintWindow()
{
    // Paints at once instead of queueing an update, so the change shows even if the caller does
    // not return to the event loop soon.
    repaint();
}

void TForm1::closeWindow()
{
    // Goes through closeEvent(), so FormCloseQuery can still refuse.
    close();
}

void TForm1::setTrayHint(const QString& text)
{
    m_tray->setToolTip(text);
}

// Does nothing while the tray icon is hidden or the desktop takes no messages. Qt expects
// milliseconds: 10 seconds become 10000.
void TForm1::showBalloon(const QString& title, const QString& text, int timeoutSeconds)
{
    // The agent separates the balloon's lines with a carriage return.
    if (m_tray->isVisible() && QSystemTrayIcon::supportsMessages())
        m_tray->showMessage(title, QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')),
                            QSystemTrayIcon::Information, timeoutSeconds * 1000);
}

void TForm1::setTrayIconVisible(bool visible)
{
    // Kept even when there is no tray, so trayIconWanted() gives the last request, not what is on
    // the screen.
    m_trayWanted = visible;
    if (QSystemTrayIcon::isSystemTrayAvailable())
        m_tray->setVisible(visible);
}

void TForm1::startTrayAnimation()
{
    // Starting a running timer would begin its interval again, so calls closer together than 800
    // ms would hold the icon on one frame.
    if (!m_frameTimer.isActive())
        m_frameTimer.start();
}

void TForm1::stopTrayAnimation()
{
    m_frameTimer.stop();
    m_frame = 0;
    m_tray->setIcon(m_imageList.first());
}

void TForm1::nextTrayFrame()
{
    // Wraps after the last frame: with four frames, 3 is followed by (3 + 1) % 4 = 0.
    m_frame = (m_frame + 1) % m_imageList.size();
    m_tray->setIcon(m_imageList.at(m_frame));
}

void TForm1::Showmainwindow1Click()
{
    CoolTrayIcon1Click();
}

void TForm1::Exit1Click()
{
    if (onExit)
        onExit();
    else
        close();
}

void TForm1::CoolTrayIcon1Click()
{
    // A handler takes over completely: the window and the icon are then left as they are here.
    if (onTrayClick) {
        onTrayClick();
        return;
    }
    // The window comes up before the icon goes, so the operator is not left without both.
    setMainWindowShown(true);
    setTrayIconVisible(false);
}

void TForm1::setMainWindowShown(bool shown)
{
    if (!shown) {
        hide();
        return;
    }
    // Unlike show(), this also ends the minimised state; raising and activating then bring the
    // window to the front.
    showNormal();
    raise();
    activateWindow();
}

bool TForm1::trayAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window can be shown while still minimised, so being shown is not enough to report true.
    if (onShownChanged)
        onShownChanged(!isMinimized());
}

void TForm1::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (onShownChanged)
        onShownChanged(false);
}

void TForm1::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    // Restoring a hidden, minimised window reports twice: false here, as it is not yet visible,
    // then true from showEvent(). Receivers must cope with that.
    if (onShownChanged)
        onShownChanged(isVisible() && !isMinimized());
    if (!isMinimized() || !onMinimize)
        return;
    // Hidden once the minimise has run its course; the window is then only in the tray.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Checked again because the window may have been restored, or the callback cleared,
            // before the queued call runs. With this window as its context, the call is dropped if
            // the window is destroyed first.
            if (isMinimized() && onMinimize)
                onMinimize();
        },
        Qt::QueuedConnection);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (FormCloseQuery && !FormCloseQuery()) {
        event->ignore();
        return;
    }
    // Qt hides the window only after this handler returns, so FormClose runs before hideEvent()
    // reports false.
    event->accept();
    if (FormClose)
        FormClose();
}

void TForm1::centreOnScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Uses the area free of task bars. For 1920 x 1040 at the origin the centre is (959, 519), and
    // less (179, 109) the window goes to (780, 410).
    move(area.center() - QPoint(width() / 2, height() / 2));
}
