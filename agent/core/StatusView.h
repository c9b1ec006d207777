#pragma once
#include <QPoint>
#include <QString>

// What the core shows in the status window and the tray. The window class implements it;
// tests use a recorder. All calls come from the window thread.
class StatusView {
public:
    virtual ~StatusView() = default;

    // Status window fields.
    virtual void setHost(const QString& text) = 0;
    virtual void setInputDir(const QString& text) = 0;
    virtual void setFilter(const QString& text) = 0;
    virtual void setLocalIp(const QString& text) = 0;
    virtual void setOpsys(const QString& text) = 0; // empty hides the label
    virtual void setStatus(const QString& text) = 0;
    virtual void setStatusFile(const QString& text) = 0;
    virtual QString statusFile() const = 0;
    virtual void setFilesProcessed(int count) = 0;
    virtual void setLumeth(const QString& text) = 0;
    virtual void showInfo64() = 0;
    virtual void setStatusBarCaption(const QString& text) = 0;
    virtual void applyStyle(bool dark) = 0;
    virtual void placeWindow(int left, int top) = 0;
    virtual QPoint windowPosition() const = 0;
    virtual bool isWindowVisible() const = 0;
    virtual void repaintWindow() = 0;
    // Asks the window to close; the window runs the close query, which may refuse.
    virtual void closeWindow() = 0;

    // Tray.
    virtual void setTrayHint(const QString& text) = 0;
    virtual void showBalloon(const QString& title, const QString& text, int timeoutSeconds) = 0;
    virtual void setTrayIconVisible(bool visible) = 0;
    virtual void startTrayAnimation() = 0;
    virtual void stopTrayAnimation() = 0;
    // Hides the window to the tray (no taskbar button) or shows it restored and in front.
    virtual void setMainWindowShown(bool shown) { (void)shown; }
    // False where the desktop has no notification area: the window then never hides in it.
    virtual bool trayAvailable() const { return true; }
};
