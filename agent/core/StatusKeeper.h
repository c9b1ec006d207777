#pragma once
#include "StatusView.h"

#include <QString>
#include <functional>

// Stands between the core and the status window: while the window is not shown (silent,
// headless, in the tray, minimised, hidden) the texts are only kept, and the window draws the
// latest of each once it is shown; while it is shown every text goes straight through. The
// trace and the status listener hear every status text either way. Tray calls and the
// window's placing always go through. Window thread only.
class StatusKeeper : public StatusView {
public:
    // The window must outlive the keeper; it starts as not shown.
    explicit StatusKeeper(StatusView& window);

    // The window was shown (true) or hidden or minimised (false): on showing, every text set
    // meanwhile is drawn.
    void setWindowShown(bool shown);
    bool windowShown() const { return m_shown; }

    // Hears every status text, shown or not (the service manager's status line).
    std::function<void(const QString&)> onStatus;

    // The texts as the window shows them once it is shown.
    const QString& statusText() const { return m_status.text; }
    int filesProcessed() const { return m_files; }

    // StatusView
    void setHost(const QString& text) override;
    void setInputDir(const QString& text) override;
    void setFilter(const QString& text) override;
    void setLocalIp(const QString& text) override;
    void setOpsys(const QString& text) override;
    void setStatus(const QString& text) override;
    void setStatusFile(const QString& text) override;
    QString statusFile() const override { return m_statusFile.text; }
    void setFilesProcessed(int count) override;
    void setLumeth(const QString& text) override;
    void showInfo64() override;
    void setStatusBarCaption(const QString& text) override;
    void applyStyle(bool dark) override { m_window.applyStyle(dark); }
    void placeWindow(int left, int top) override { m_window.placeWindow(left, top); }
    QPoint windowPosition() const override { return m_window.windowPosition(); }
    bool isWindowVisible() const override { return m_window.isWindowVisible(); }
    void repaintWindow() override;
    void closeWindow() override { m_window.closeWindow(); }
    void setTrayHint(const QString& text) override { m_window.setTrayHint(text); }
    void showBalloon(const QString& title, const QString& text, int timeoutSeconds) override
    {
        m_window.showBalloon(title, text, timeoutSeconds);
    }
    void setTrayIconVisible(bool visible) override { m_window.setTrayIconVisible(visible); }
    void startTrayAnimation() override { m_window.startTrayAnimation(); }
    void stopTrayAnimation() override { m_window.stopTrayAnimation(); }
    void setMainWindowShown(bool shown) override { m_window.setMainWindowShown(shown); }
    bool trayAvailable() const override { return m_window.trayAvailable(); }

private:
    struct Kept {
        QString text;
        bool owed = false; // set while hidden, not drawn yet
    };
    // Draws now when shown, else keeps it owed.
    void keep(Kept& field, const QString& text, void (StatusView::*draw)(const QString&));

    StatusView& m_window;
    bool m_shown = false;
    Kept m_host, m_inputDir, m_filter, m_localIp, m_opsys, m_status, m_statusFile, m_lumeth, m_statusBar;
    int m_files = 0;
    bool m_filesOwed = false;
    bool m_info64Owed = false;
};
