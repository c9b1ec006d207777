#pragma once
#include "StatusView.h"

#include <QIcon>
#include <QList>
#include <QTimer>
#include <QWidget>
#include <functional>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QSystemTrayIcon;

// The agent's fixed-size status window `Form1`: the settings, the file being processed, the
// count and the status line, a status bar, and the tray icon with its menu. It only draws and
// forwards events; the agent core writes to it through a StatusKeeper, which draws here only
// while the window is shown. Window thread only.
class TForm1 : public QWidget, public StatusView {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // StatusView
    void setHost(const QString& text) override;
    void setInputDir(const QString& text) override;
    void setFilter(const QString& text) override;
    void setLocalIp(const QString& text) override;
    void setOpsys(const QString& text) override;
    void setStatus(const QString& text) override;
    void setStatusFile(const QString& text) override;
    QString statusFile() const override;
    void setFilesProcessed(int count) override;
    void setLumeth(const QString& text) override;
    void showInfo64() override;
    void setStatusBarCaption(const QString& text) override;
    void applyStyle(bool dark) override;
    void placeWindow(int left, int top) override;
    QPoint windowPosition() const override;
    bool isWindowVisible() const override;
    void repaintWindow() override;
    void closeWindow() override;
    void setTrayHint(const QString& text) override;
    void showBalloon(const QString& title, const QString& text, int timeoutSeconds) override;
    void setTrayIconVisible(bool visible) override;
    void startTrayAnimation() override;
    void stopTrayAnimation() override;
    void setMainWindowShown(bool shown) override;
    bool trayAvailable() const override;

    // The close query: answers whether the window may close. Without one it always may.
    std::function<bool()> FormCloseQuery;
    // Runs once the window's close has been agreed.
    std::function<void()> FormClose;
    // The agent's answers to the tray: minimising (true when the window went to the tray),
    // a click on the icon or "Show main window", and "Exit". Unset: the window acts alone.
    std::function<bool()> onMinimize;
    std::function<void()> onTrayClick;
    std::function<void()> onExit;
    // The window became visible on the screen (true) or left it: hidden, in the tray or
    // minimised (false). The status keeper draws what it kept once it is shown.
    std::function<void(bool)> onShownChanged;

    // Tray menu and icon.
    void Showmainwindow1Click();
    void Exit1Click();
    void CoolTrayIcon1Click();

    bool placed() const { return m_placed; }
    bool trayIconWanted() const { return m_trayWanted; }
    int trayFrame() const { return m_frame; }
    const QTimer& trayFrameTimer() const { return m_frameTimer; }
    QMenu* PopupMenu1() const { return m_popupMenu; }
    const QList<QIcon>& ImageList1() const { return m_imageList; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildControls();
    void buildTray();
    void nextTrayFrame();
    void centreOnScreen();

    QLineEdit* m_host = nullptr;
    QLineEdit* m_inputDir = nullptr;
    QLineEdit* m_filter = nullptr;
    QLineEdit* m_localIp = nullptr;
    QLabel* m_captions[5] = {}; // Host, inputDir, Filter, dLocalIP, nFiles
    QLabel* m_opsys = nullptr;
    QFrame* m_panel = nullptr;
    QLineEdit* m_statusFile = nullptr;
    QLineEdit* m_files = nullptr;
    QLineEdit* m_status = nullptr;
    QLabel* m_lumeth = nullptr;
    QLabel* m_info64 = nullptr;
    QLabel* m_statusPanel1 = nullptr;
    QLabel* m_statusPanel2 = nullptr;

    QList<QIcon> m_imageList;
    QMenu* m_popupMenu = nullptr;
    QSystemTrayIcon* m_tray = nullptr;
    QTimer m_frameTimer;
    int m_frame = 0;
    bool m_trayWanted = false;
    bool m_placed = false;
};
